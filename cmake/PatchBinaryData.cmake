# Run after juceaide has generated the resource table: the generated name lookup passes its argument straight
# to strcmp, so a null name would crash. Make it a miss instead.
file(READ "${BINARY_DATA_SOURCE}" text)
string(REPLACE "if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)"
               "if (resourceNameUTF8 != nullptr && strcmp (namedResourceList[i], resourceNameUTF8) == 0)"
               patched "${text}")
if(NOT patched MATCHES "resourceNameUTF8 != nullptr")
  message(FATAL_ERROR "Resource table lookup not found in ${BINARY_DATA_SOURCE}")
endif()
file(WRITE "${BINARY_DATA_SOURCE}" "${patched}")
