# qz_idl(<target> <idl file>): compiles an IDL file with tools/idlc at build time into
#   <target>_headers  INTERFACE library that puts the generated <stem>.h on the include path;
#   <target>          OBJECT library of the generated type-information tables and invoke stubs.
# The tables register themselves with QzTypeLib when the module holding them starts. Their objects
# go into every target that links <target> directly, so link it into one module per process and
# let everyone else who only needs the interfaces link <target>_headers.
# <stem>_proxies.h, next to the header: the fire proxies (CProxy<Name>) of the [source] interfaces
# of the coclasses. They stand on src/apicore, so only the library's own code includes them.
# qz_idl(<target> <idl file> FORWARD <interface>...) also writes <stem>_forwarders.h next to the
# header: forwarding templates of the interfaces named (see tools/idlc, --forward).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QZ_IDLC ${CMAKE_CURRENT_LIST_DIR}/../tools/idlc/idlc.py)

function(qz_idl target idl)
  cmake_parse_arguments(IDL "" "" "FORWARD" ${ARGN})
  get_filename_component(idl_path ${idl} ABSOLUTE)
  get_filename_component(stem ${idl} NAME_WE)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(header ${out_dir}/${stem}.h)
  set(tables ${out_dir}/${stem}_tables.cpp)
  set(proxies ${out_dir}/${stem}_proxies.h)
  set(forwarders)
  set(forward_args)
  if(IDL_FORWARD)
    set(forwarders ${out_dir}/${stem}_forwarders.h)
    set(forward_args --forwarders ${forwarders})
    foreach(name IN LISTS IDL_FORWARD)
      list(APPEND forward_args --forward ${name})
    endforeach()
  endif()
  add_custom_command(
    OUTPUT ${header} ${tables} ${proxies} ${forwarders}
    COMMAND ${Python3_EXECUTABLE} ${QZ_IDLC} --header ${header} --tables ${tables} --proxies ${proxies} ${forward_args} ${idl_path}
    MAIN_DEPENDENCY ${idl_path}
    DEPENDS ${QZ_IDLC}
    COMMENT "Compiling ${stem}.idl"
    VERBATIM)
  add_custom_target(${target}_generate DEPENDS ${header} ${tables} ${proxies} ${forwarders})

  add_library(${target}_headers INTERFACE)
  target_include_directories(${target}_headers INTERFACE ${out_dir})
  target_link_libraries(${target}_headers INTERFACE qz_win)
  add_dependencies(${target}_headers ${target}_generate)

  add_library(${target} OBJECT ${tables})
  target_link_libraries(${target} PUBLIC ${target}_headers qz_qzutil)
endfunction()
