# Tests of the rendering interface. Files named gl_*_test.cpp run on a real
# GL context (Xvfb or SDL's offscreen driver, llvmpipe) and skip when none
# can be made; the others run on the recording fake GL with no display.
file(GLOB zav_rhi_test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/rhi/*_test.cpp)
foreach(src ${zav_rhi_test_srcs})
  get_filename_component(base ${src} NAME_WE)
  set(exe rhi_${base})
  add_executable(${exe} ${src})
  target_link_libraries(${exe} PRIVATE zav_rhi zav_test_support GTest::gtest_main)
  if(base MATCHES "^gl_")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 60 LABELS "rhi;gl"
        ENVIRONMENT "LP_NUM_THREADS=1;LP_NATIVE_VECTOR_WIDTH=128;SDL_NO_SIGNAL_HANDLERS=1"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60 LABELS rhi
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endforeach()

# The engine never links the GL library: a direct call to a GL function must
# fail to link. The probe is built only by this test.
add_executable(rhi_direct_gl_call_probe EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/rhi/probe/direct_gl_call.cpp)
target_link_libraries(rhi_direct_gl_call_probe PRIVATE zav_rhi)
add_test(NAME rhi.DirectGLCallFailsToLink
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target rhi_direct_gl_call_probe)
set_tests_properties(rhi.DirectGLCallFailsToLink PROPERTIES WILL_FAIL TRUE TIMEOUT 120 LABELS rhi)
