// Compiled with one layer's own include paths by the layer checks (tests/CMakeLists.txt): a header of a layer
// below it must compile, and one of a layer above it must not be found.
#include VESKA_LAYER_CHECK_INCLUDE
