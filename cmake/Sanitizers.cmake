# Sanitizer builds apply to every target, JUCE's modules included, so that a fault anywhere in the engine is caught.
if(VESKA_SANITIZE)
  add_compile_options(-fsanitize=${VESKA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VESKA_SANITIZE})
endif()
if(VESKA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VESKA_FUZZ needs clang (libFuzzer)")
  endif()
  # Undefined behaviour ends a fuzz run like a crash does.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
