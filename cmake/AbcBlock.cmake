# add_abc_block(NAME <name> KIND builtin|api|other DECLS <files...>
#               [PENDING <files...>] [BODIES_ONLY <files...>]
#               [IMPORTS <blocks...>] [API <version>|none]
#               [NATIVE_HEADERS <headers...>] OUT_VAR <var>)
#
# Generates the bytecode block <name> from its declaration files at build time
# with abcgen, into the build tree. Sets <var> to the block's bytes and named
# constants (<name>Abc.cpp, <name>Constants.h), <var>_RECORD to what binds it
# to C++ (<name>Record.cpp, <name>Code.h: the record, the native tables and
# the declarations of the compiled functions; <name>SlotStorage.h: the slot
# structs native classes embed; <name>Calls.h: typed calls and slot access, which a
# block of kind api splits per package into <name>CallsPackage.<package>.h for the
# bodies to include, as it splits its constants; for kind api, whose generated bodies
# are many, <name>Generated0..2.cpp; see DeclarationLanguage.md),
# and <var>_INCLUDE_DIR to the directory that holds them. The target that compiles them must be defined in
# the same directory as the call; the record needs the VM and the natives.
# Relative paths are taken from the calling directory. A block of kind other
# is found by its stub only once its record is registered: list it in an
# add_abc_block_registry.
#
# PENDING are declaration files of DECLS whose C++ is not written yet: their
# natives and compiled methods raise "not implemented" and their classes have
# no native sizes.
# BODIES_ONLY are files whose compiled bodies are written but not their natives.
# A compiled body that is not written yet is marked in its declaration
# (`: compiled pending`), not here.
# IMPORTS names the blocks this one builds on, each defined by an earlier
# add_abc_block call (anywhere in the build), or the library of an earlier
# add_abc_blocks call (its every block): their declaration files are read,
# not generated, so their classes may be bases and types here, and the header
# names their records and the classes used of them. The imported blocks of kind
# other whose classes the block uses (bases, declared types, and the classes its
# C++ names with "uses { class T; }") are the dependencies the record lists; the builtin and API blocks never
# are, the core loads their records itself. API gives the packages of an API
# block that carry no API version of their own one (or none). NATIVE_HEADERS
# declare the C++ classes that handle the natives.
function(add_abc_block)
  cmake_parse_arguments(PARSE_ARGV 0 ABC "" "NAME;KIND;OUT_VAR;API" "DECLS;PENDING;BODIES_ONLY;IMPORTS;NATIVE_HEADERS")
  if(NOT ABC_NAME OR NOT ABC_KIND OR NOT ABC_DECLS OR NOT ABC_OUT_VAR)
    message(FATAL_ERROR "add_abc_block needs NAME, KIND, DECLS and OUT_VAR")
  endif()
  if(ABC_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_abc_block: unexpected arguments ${ABC_UNPARSED_ARGUMENTS}")
  endif()

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/abcblocks/${ABC_NAME})
  set(outputs ${out_dir}/${ABC_NAME}Abc.cpp ${out_dir}/${ABC_NAME}Constants.h)
  set(record_outputs ${out_dir}/${ABC_NAME}Record.cpp ${out_dir}/${ABC_NAME}Code.h
      ${out_dir}/${ABC_NAME}SlotStorage.h ${out_dir}/${ABC_NAME}Calls.h)
  # An API block's generated bodies compile in units of their own (kApiGeneratedUnits).
  if(ABC_KIND STREQUAL "api")
    foreach(unit RANGE 2)
      list(APPEND record_outputs ${out_dir}/${ABC_NAME}Generated${unit}.cpp)
    endforeach()
  endif()

  abc_block_declarations()
  # A block is known by name to the blocks that import it; one name may be
  # generated in several directories, always from the same files.
  get_property(known GLOBAL PROPERTY ABC_BLOCK_${ABC_NAME}_DECLS SET)
  if(known)
    get_property(known_decls GLOBAL PROPERTY ABC_BLOCK_${ABC_NAME}_DECLS)
    get_property(known_kind GLOBAL PROPERTY ABC_BLOCK_${ABC_NAME}_KIND)
    if(NOT known_decls STREQUAL decls OR NOT known_kind STREQUAL ABC_KIND)
      message(FATAL_ERROR "add_abc_block: block ${ABC_NAME} is defined twice with different declarations")
    endif()
  endif()
  set_property(GLOBAL PROPERTY ABC_BLOCK_${ABC_NAME}_DECLS ${decls})
  set_property(GLOBAL PROPERTY ABC_BLOCK_${ABC_NAME}_KIND ${ABC_KIND})

  abc_block_arguments()

  add_custom_command(
    OUTPUT ${outputs} ${record_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND abcgen --block ${ABC_NAME} --kind ${ABC_KIND} --out ${out_dir} ${import_args} ${record_args} ${decls}
    DEPENDS abcgen ${decls} ${imports}
    COMMENT "Generating bytecode block ${ABC_NAME}"
    VERBATIM)

  # The block's bytes are one array: a target's precompiled header would cost more to
  # load than the file takes to compile.
  set_source_files_properties(${out_dir}/${ABC_NAME}Abc.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  # Generated sources repeat their helpers file by file: each compiles alone.
  set_source_files_properties(${outputs} ${record_outputs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

  set(${ABC_OUT_VAR} ${outputs} PARENT_SCOPE)
  set(${ABC_OUT_VAR}_RECORD ${record_outputs} PARENT_SCOPE)
  set(${ABC_OUT_VAR}_INCLUDE_DIR ${out_dir} PARENT_SCOPE)
endfunction()

# add_abc_blocks(LIBRARY <name> DECLS <files...> [UNITS <count>]
#                [PENDING <files...>] [BODIES_ONLY <files...>]
#                [IMPORTS <blocks...>] [NATIVE_HEADERS <headers...>] OUT_VAR <var>)
#
# Generates many blocks of kind other in one abcgen run: each file of DECLS is a
# block of its own, named after the one class it defines (see
# DeclarationLanguage.md). Each block sees the others of the run as imports, and
# a later add_abc_block or add_abc_blocks may import them all by naming LIBRARY
# in its IMPORTS; a record depends only on the blocks whose classes it uses. Sets <var> to the sources that compile them all:
# <count> translation units (4 by default) and <name>Records.cpp, whose function
# `abcblocks::<name>::registerRecords()` (declared in <name>Records.h) registers
# every block's record for stubs; the program calls it once, before any core
# exists. <var>_INCLUDE_DIR is the one directory that holds every generated file,
# each block's <block>Constants.h and <block>Code.h among them; the headers are
# not listed as outputs (their names come from the declarations), so the sources
# that include them belong to the target that compiles <var> or to one that
# depends on it. The other arguments are as for add_abc_block.
function(add_abc_blocks)
  cmake_parse_arguments(PARSE_ARGV 0 ABC "" "LIBRARY;UNITS;OUT_VAR" "DECLS;PENDING;BODIES_ONLY;IMPORTS;NATIVE_HEADERS")
  if(NOT ABC_LIBRARY OR NOT ABC_DECLS OR NOT ABC_OUT_VAR)
    message(FATAL_ERROR "add_abc_blocks needs LIBRARY, DECLS and OUT_VAR")
  endif()
  if(ABC_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_abc_blocks: unexpected arguments ${ABC_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ABC_UNITS)
    set(ABC_UNITS 4)
  endif()

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/abcblocks/${ABC_LIBRARY})
  set(outputs ${out_dir}/${ABC_LIBRARY}Records.cpp ${out_dir}/${ABC_LIBRARY}Records.h)
  math(EXPR last_unit "${ABC_UNITS} - 1")
  foreach(unit RANGE ${last_unit})
    list(APPEND outputs ${out_dir}/${ABC_LIBRARY}Unit${unit}.cpp)
  endforeach()
  abc_block_declarations()
  # Known to later imports as a library: each of its files a block named after its class.
  get_property(known GLOBAL PROPERTY ABC_BLOCK_${ABC_LIBRARY}_DECLS SET)
  if(known)
    get_property(known_decls GLOBAL PROPERTY ABC_BLOCK_${ABC_LIBRARY}_DECLS)
    if(NOT known_decls STREQUAL decls)
      message(FATAL_ERROR "add_abc_blocks: library ${ABC_LIBRARY} is defined twice with different declarations")
    endif()
  endif()
  set_property(GLOBAL PROPERTY ABC_BLOCK_${ABC_LIBRARY}_DECLS ${decls})
  set_property(GLOBAL PROPERTY ABC_BLOCK_${ABC_LIBRARY}_KIND library)
  abc_block_arguments()

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND abcgen --blocks ${ABC_LIBRARY} --units ${ABC_UNITS} --out ${out_dir} ${import_args} ${record_args} ${decls}
    DEPENDS abcgen ${decls} ${imports}
    COMMENT "Generating the bytecode blocks of ${ABC_LIBRARY}"
    VERBATIM)
  set_source_files_properties(${outputs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

  set(${ABC_OUT_VAR} ${outputs} PARENT_SCOPE)
  set(${ABC_OUT_VAR}_INCLUDE_DIR ${out_dir} PARENT_SCOPE)
endfunction()

# add_abc_block_registry(LIBRARY <name> BLOCKS <blocks...> OUT_VAR <var>)
#
# The registration table of blocks generated one by one with add_abc_block:
# sets <var> to <name>Records.cpp and <name>Records.h, whose function
# `abcblocks::<name>::registerRecords()` registers the records of BLOCKS for
# stubs, and <var>_INCLUDE_DIR to their directory.
function(add_abc_block_registry)
  cmake_parse_arguments(PARSE_ARGV 0 ABC "" "LIBRARY;OUT_VAR" "BLOCKS")
  if(NOT ABC_LIBRARY OR NOT ABC_BLOCKS OR NOT ABC_OUT_VAR)
    message(FATAL_ERROR "add_abc_block_registry needs LIBRARY, BLOCKS and OUT_VAR")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/abcblocks/${ABC_LIBRARY})
  set(outputs ${out_dir}/${ABC_LIBRARY}Records.cpp ${out_dir}/${ABC_LIBRARY}Records.h)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND abcgen --registry ${ABC_LIBRARY} --out ${out_dir} ${ABC_BLOCKS}
    DEPENDS abcgen
    COMMENT "Generating the registration table of ${ABC_LIBRARY}"
    VERBATIM)
  # A table of a few calls: no precompiled header either.
  set_source_files_properties(${out_dir}/${ABC_LIBRARY}Records.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                              SKIP_UNITY_BUILD_INCLUSION ON)
  set(${ABC_OUT_VAR} ${outputs} PARENT_SCOPE)
  set(${ABC_OUT_VAR}_INCLUDE_DIR ${out_dir} PARENT_SCOPE)
endfunction()

# The absolute paths of the declaration files, from ABC_DECLS of the caller.
macro(abc_block_declarations)
  set(decls "")
  foreach(file IN LISTS ABC_DECLS)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND decls ${path})
  endforeach()
endmacro()

# The abcgen arguments shared by add_abc_block and add_abc_blocks, from the
# ABC_* variables of the caller: the imports and the files they depend on, the
# staged files and the native headers.
macro(abc_block_arguments)
  set(imports "")
  set(import_args "")
  foreach(block IN LISTS ABC_IMPORTS)
    get_property(imported GLOBAL PROPERTY ABC_BLOCK_${block}_DECLS SET)
    if(NOT imported)
      message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION}: ${ABC_NAME}${ABC_LIBRARY} imports ${block}, which no earlier add_abc_block or add_abc_blocks defines")
    endif()
    get_property(block_decls GLOBAL PROPERTY ABC_BLOCK_${block}_DECLS)
    get_property(block_kind GLOBAL PROPERTY ABC_BLOCK_${block}_KIND)
    foreach(path IN LISTS block_decls)
      list(APPEND imports ${path})
      list(APPEND import_args --import ${block_kind}:${block}:${path})
    endforeach()
  endforeach()
  if(DEFINED ABC_API)
    list(APPEND import_args --api ${ABC_API})
  endif()

  set(record_args "")
  # Each staged file must be one of the DECLS; it is passed with its option.
  foreach(stage IN ITEMS PENDING BODIES_ONLY)
    string(TOLOWER ${stage} option)
    string(REPLACE "_" "-" option ${option})
    foreach(file IN LISTS ABC_${stage})
      get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT path IN_LIST decls)
        message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION}: ${option} file ${file} is not among the DECLS")
      endif()
      list(APPEND record_args --${option} ${path})
    endforeach()
  endforeach()
  foreach(header IN LISTS ABC_NATIVE_HEADERS)
    list(APPEND record_args --native-header ${header})
  endforeach()
endmacro()

# abc_block_bodies(<files...>)
#
# Marks test or benchmark sources that define the compiled bodies of blocks. Each
# body must match a declaration of its block's generated NAMECode.h; a body whose
# signature drifted from it would define a new function instead, which this makes a
# compile error. (The libraries check every source so, and batch their bodies with
# the rest: a source with options of its own compiles alone.)
function(abc_block_bodies)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES COMPILE_OPTIONS -Werror=missing-declarations)
endfunction()

# add_abc_headers_alone_test(NAME <test> DIRECTORY <dir> GLOB <pattern>
#                            DEPENDS <target> INCLUDE_TARGETS <targets...>)
#
# A test that compiles each generated header of DIRECTORY matching GLOB alone, with
# the include directories of INCLUDE_TARGETS, so that a header that leans on what
# its includer happened to include first fails here. The headers are found when the
# test runs: their names come from the declarations.
function(add_abc_headers_alone_test)
  cmake_parse_arguments(PARSE_ARGV 0 ABC "" "NAME;DIRECTORY;GLOB" "INCLUDE_TARGETS")
  set(includes ${CMAKE_SOURCE_DIR} ${ABC_DIRECTORY})
  foreach(target IN LISTS ABC_INCLUDE_TARGETS)
    list(APPEND includes $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/${ABC_NAME}.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
       "file(GLOB HEADERS ${ABC_DIRECTORY}/${ABC_GLOB})\nset(COMPILER ${CMAKE_CXX_COMPILER})\nset(INCLUDES \"${includes}\")\nset(WORK ${CMAKE_CURRENT_BINARY_DIR}/${ABC_NAME})\ninclude(${CMAKE_SOURCE_DIR}/cmake/CompileAlone.cmake)\n")
  add_test(NAME ${ABC_NAME} COMMAND ${CMAKE_COMMAND} -P ${script})
endfunction()
