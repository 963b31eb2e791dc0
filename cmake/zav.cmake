# Shared compile settings for every target of the project.
add_library(zav_options INTERFACE)
target_compile_options(zav_options INTERFACE
  -Wall -Wextra
  # Zero-filling in class operator new must survive -O2.
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-flifetime-dse=1>
  -fno-strict-aliasing
  # Bit-exact math: no fused multiply-add contraction.
  -ffp-contract=off)
target_compile_definitions(zav_options INTERFACE AS_USE_NAMESPACE)
# CI builds turn a warning in our own code into an error; the libraries' own
# headers come in as system headers and stay out of it.
option(ZAV_WERROR "Treat warnings in the project's code as errors" OFF)
if(ZAV_WERROR)
  target_compile_options(zav_options INTERFACE -Werror)
endif()
target_include_directories(zav_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
# LLVM's linker when the machine has it: a test program of the sanitizer
# build links in a quarter of the system linker's time, and the build links
# about a hundred programs.
find_program(ZAV_LLD ld.lld)
if(ZAV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(ZAV_SANITIZE)
  set(ZAV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(zav_options INTERFACE ${ZAV_SAN_FLAGS})
  target_link_options(zav_options INTERFACE ${ZAV_SAN_FLAGS})
  target_compile_definitions(zav_options INTERFACE ZAV_SANITIZE=1)
  # Every program of this build, and only programs, gets the sanitizer's
  # defaults, compiled once for all of them. A program built from another's
  # objects gets them too: another target's objects never hold them.
  add_library(zav_sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitizerOptions.cpp)
  target_sources(zav_options INTERFACE
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:zav_sanitizer_options>>")
endif()

if(ZAV_TSAN)
  set(ZAV_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(zav_options INTERFACE ${ZAV_TSAN_FLAGS})
  target_link_options(zav_options INTERFACE ${ZAV_TSAN_FLAGS})
endif()

# zav_add_library(name dir): a static library of every .cpp under the folder,
# its backend's subfolder included, so new files need no edit here. The folder
# is recorded for the layer check (see zav_write_libraries).
function(zav_add_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  # A library's main/ holds the entry points of the programs built on it.
  list(FILTER srcs EXCLUDE REGEX "/${dir}/main/")
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC zav_options)
  set_property(TARGET ${name} PROPERTY ZAV_FOLDER ${dir})
  set_property(GLOBAL APPEND PROPERTY ZAV_LIBRARIES ${name})
endfunction()

# Writes each library's name, folder and the libraries it links, one line
# each, to libraries.txt in the build folder: the layer check reads the
# stack from the build rather than from a table of its own.
function(zav_write_libraries)
  get_property(libs GLOBAL PROPERTY ZAV_LIBRARIES)
  set(text "")
  foreach(lib ${libs})
    string(APPEND text "${lib} $<TARGET_PROPERTY:${lib},ZAV_FOLDER> $<JOIN:$<TARGET_PROPERTY:${lib},LINK_LIBRARIES>, >\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/libraries.txt CONTENT "${text}")
endfunction()
