# add_abc_block(NAME <name> KIND builtin|api|other DECLS <files...>
#               [IMPORTS <files...>] OUT_VAR <var>)
#
# Generates the bytecode block <name> from its declaration files at build time
# with abcgen, into the build tree. Sets <var> to the generated sources
# (<name>Abc.cpp and <name>Constants.h) and <var>_INCLUDE_DIR to the directory
# that holds them, for the target that compiles them, which must be defined in
# the same directory as the call. Relative paths are taken from the calling
# directory. IMPORTS are the declarations of blocks this one builds on (their
# classes may be bases here); they are read, not generated.
function(add_abc_block)
  cmake_parse_arguments(PARSE_ARGV 0 ABC "" "NAME;KIND;OUT_VAR" "DECLS;IMPORTS")
  if(NOT ABC_NAME OR NOT ABC_KIND OR NOT ABC_DECLS OR NOT ABC_OUT_VAR)
    message(FATAL_ERROR "add_abc_block needs NAME, KIND, DECLS and OUT_VAR")
  endif()
  if(ABC_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_abc_block: unexpected arguments ${ABC_UNPARSED_ARGUMENTS}")
  endif()

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/abcblocks/${ABC_NAME})
  set(outputs ${out_dir}/${ABC_NAME}Abc.cpp ${out_dir}/${ABC_NAME}Constants.h)

  set(decls "")
  foreach(file IN LISTS ABC_DECLS)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND decls ${path})
  endforeach()
  set(imports "")
  set(import_args "")
  foreach(file IN LISTS ABC_IMPORTS)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND imports ${path})
    list(APPEND import_args --import ${path})
  endforeach()

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND abcgen --block ${ABC_NAME} --kind ${ABC_KIND} --out ${out_dir} ${import_args} ${decls}
    DEPENDS abcgen ${decls} ${imports}
    COMMENT "Generating bytecode block ${ABC_NAME}"
    VERBATIM)

  set(${ABC_OUT_VAR} ${outputs} PARENT_SCOPE)
  set(${ABC_OUT_VAR}_INCLUDE_DIR ${out_dir} PARENT_SCOPE)
endfunction()
