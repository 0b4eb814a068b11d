# The Windows programs as users get them (the setup stub, the uninstaller, tzip): built for
# size, linked as one whole, stripped. Their debug information goes into a file beside the
# program in the build tree (NAME.debug, named by the program's .gnu_debuglink section) for
# reading crash reports; it never travels inside a setup.
#
# Every object of the Windows builds carries its intermediate code beside its machine code
# (fat LTO objects): the shipped programs are optimised across all their sources at link
# time, every other program (the tests, the demos) links the machine code as usual, so a
# test build costs no whole-program optimisation per test program.
option(TESSALY_LTO "Link the shipped Windows programs with link-time optimisation" ON)

if(MINGW AND TESSALY_LTO)
  add_compile_options(-flto -ffat-lto-objects)
  add_link_options(-fno-lto)
endif()

# tessaly_shipped(TARGET [PLAIN_TERMINATE])
#   PLAIN_TERMINATE: std::terminate aborts without the verbose handler's message (and the
#   symbol demangler it brings along). Only for window programs, which have no console
#   that could show the message.
function(tessaly_shipped target)
  cmake_parse_arguments(S "PLAIN_TERMINATE" "" "" ${ARGN})
  if(NOT MINGW)
    return()
  endif()
  if(TESSALY_LTO)
    # GCC 12 for mingw stops with an internal error (binds_to_current_def_p, symtab.cc)
    # when the program is split into partitions: one partition links it.
    target_link_options(${target} PRIVATE -flto -flto-partition=one)
  endif()
  if(S_PLAIN_TERMINATE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/win32/PlainTerminate.cpp)
  endif()
  # The linker map beside the program shows what is heavy in it.
  target_link_options(${target} PRIVATE "LINKER:-Map=$<TARGET_FILE:${target}>.map")
  set(exe $<TARGET_FILE_NAME:${target}>)
  set(debug $<TARGET_FILE_BASE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${exe} ${debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug} ${exe}
    COMMENT "Stripping ${exe}; its debug information goes to ${debug}"
    VERBATIM)
endfunction()
