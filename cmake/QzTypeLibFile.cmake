# qz_typelib_file(<target> <idl file> BASE <folder>): the Windows build's type library file and
# the header that outside COM clients compile against, both made by widl from the same IDL that
# tools/idlc compiles for the library itself.
#   <target>          custom target writing bin/<stem>.tlb, beside the DLL (the library manifest's
#                     file entry names it there);
#   <target>_headers  INTERFACE library putting widl's <stem>.h (interface ids by DEFINE_GUID,
#                     SDK-style declarations) on a client's include path.
# BASE holds our own oaidl.idl and stdole2.idl: the automation base types and the standard library
# that the IDL imports, so the build needs no SDK IDL files. stdole2.tlb is built first for widl's
# importlib; at run time the reference resolves to the system's registered copy by id and version.
find_program(QZ_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)

function(qz_typelib_file target idl)
  cmake_parse_arguments(TLB "" "BASE" "" ${ARGN})
  get_filename_component(idl_path ${idl} ABSOLUTE)
  get_filename_component(base ${TLB_BASE} ABSOLUTE)
  get_filename_component(stem ${idl} NAME_WE)
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(header_dir ${work_dir}/include)
  set(stdole ${work_dir}/stdole2.tlb)
  set(tlb ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${stem}.tlb)
  set(header ${header_dir}/${stem}.h)
  set(widl ${QZ_WIDL} --win64 --nostdinc -I ${base})

  add_custom_command(
    OUTPUT ${stdole}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work_dir}
    COMMAND ${widl} -t -o ${stdole} ${base}/stdole2.idl
    DEPENDS ${base}/stdole2.idl ${base}/oaidl.idl
    COMMENT "Building stdole2.tlb for widl"
    VERBATIM)
  add_custom_command(
    OUTPUT ${tlb} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${header_dir} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${widl} -L ${work_dir} -t -o ${tlb} ${idl_path}
    COMMAND ${widl} -L ${work_dir} -h -o ${header} ${idl_path}
    MAIN_DEPENDENCY ${idl_path}
    DEPENDS ${stdole} ${base}/oaidl.idl
    COMMENT "Building ${stem}.tlb with widl"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${tlb} ${header})

  add_library(${target}_headers INTERFACE)
  target_include_directories(${target}_headers INTERFACE ${header_dir})
  add_dependencies(${target}_headers ${target})
endfunction()
