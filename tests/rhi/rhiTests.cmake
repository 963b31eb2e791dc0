# Tests of the rendering interface. Files named gl_*_test.cpp run on a real
# GL context (Xvfb or SDL's offscreen driver, llvmpipe) and skip when none
# can be made (fail under CI=true); the others run on the recording fake GL
# with no display.
file(GLOB zav_rhi_test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/rhi/*_test.cpp)
set(zav_rhi_gl_test_srcs ${zav_rhi_test_srcs})
list(FILTER zav_rhi_gl_test_srcs INCLUDE REGEX "/gl_[^/]*$")
list(FILTER zav_rhi_test_srcs EXCLUDE REGEX "/gl_[^/]*$")
zav_test_program(rhi_tests rhi 60 ${zav_rhi_test_srcs})
# One label that both "-L rhi" and "-L gl" select.
zav_test_program(rhi_gl_tests rhi_gl 60 ${zav_rhi_gl_test_srcs})
foreach(exe rhi_tests rhi_gl_tests)
  target_link_libraries(${exe} PRIVATE zav_rhi zav_test_support zav_test_main)
endforeach()

# The engine never links the GL library: a direct call to a GL function must
# fail to link. The probe is built only by this test.
add_executable(rhi_direct_gl_call_probe EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/rhi/probe/directGlCall.cpp)
target_link_libraries(rhi_direct_gl_call_probe PRIVATE zav_rhi)
add_test(NAME rhi.DirectGLCallFailsToLink
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target rhi_direct_gl_call_probe)
set_tests_properties(rhi.DirectGLCallFailsToLink PROPERTIES TIMEOUT 120 LABELS rhi
  PASS_REGULAR_EXPRESSION "undefined (reference to|symbol)[^\n]*glClear")

# The same pixels on a GL 2.1 context without occlusion queries or
# anisotropic filtering: the fallbacks.
add_test(NAME rhi.GLFallbacks COMMAND rhi_gl_tests --zav_file=rhi/gl_render_test.cpp)
set_tests_properties(rhi.GLFallbacks PROPERTIES TIMEOUT 900 LABELS rhi_gl
  ENVIRONMENT "MESA_GL_VERSION_OVERRIDE=2.1;MESA_GLSL_VERSION_OVERRIDE=130;MESA_EXTENSION_OVERRIDE=-GL_ARB_occlusion_query2 -GL_ARB_occlusion_query -GL_EXT_texture_filter_anisotropic")
