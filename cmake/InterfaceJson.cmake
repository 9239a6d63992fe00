# sqh-api.json: the interface of sqh.dll for bindings generators, made by
# EntryPointReference.cmake from what it read (the export list, the callback
# types, the lifetime notes, sqlite3.h) and included only by it.
#
#   library       name, version, file, calling conventions
#   sqlite        version, version_number, source_id of the bundled SQLite
#   kinds         what each parameter, result and callback-argument kind is
#   entry_points  name, family, result, parameters [{kind, name, callback_type}],
#                 stack_bytes, windows_only, import_symbol, calls, option {name, value},
#                 declaration, page, lifetimes, usage (how to call it)
#   callback_types  name, result, parameters [{kind, name, words}],
#                 argument_bytes, called
#   constants     name, sqlite_name, value, group, page

# A JSON string literal of `text` (a `;` stays `@SC@` until the file is written).
function(json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# `"key": "value"` for each key/value pair given (a `;` in a value as `@SC@`).
function(json_members out)
  set(members "")
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} key)
    list(GET pairs ${j} value)
    json_string("${value}" value)
    list(APPEND members "\"${key}\": ${value}")
  endforeach()
  list(JOIN members ", " members)
  set(${out} "${members}" PARENT_SCOPE)
endfunction()

# The kinds of `table` (param, result, callback_arg) as a JSON object.
function(json_kinds table kinds out)
  set(items "")
  foreach(kind IN LISTS kinds)
    kind_term(${table} ${kind} term)
    kind_meaning(${table} ${kind} meaning)
    string(REPLACE ";" "@SC@" meaning "${meaning}")
    json_members(members type "${term}" meaning "${meaning}")
    if(table STREQUAL "callback_arg")
      set(words 1)
      if(DEFINED callback_words_${kind})
        set(words ${callback_words_${kind}})
      endif()
      string(APPEND members ", \"words\": ${words}")
    endif()
    list(APPEND items "      \"${kind}\": {${members}}")
  endforeach()
  list(JOIN items ",\n" items)
  set(${out} "{\n${items}\n    }" PARENT_SCOPE)
endfunction()

function(sqh_write_interface_json path)
  if(NOT header MATCHES "#define SQLITE_VERSION_NUMBER[ \t]+([0-9]+)")
    message(FATAL_ERROR "${SQLITE_HEADER} defines no SQLITE_VERSION_NUMBER")
  endif()
  set(version_number "${CMAKE_MATCH_1}")
  if(NOT header MATCHES "#define SQLITE_SOURCE_ID[ \t]+\"([^\"]+)\"")
    message(FATAL_ERROR "${SQLITE_HEADER} defines no SQLITE_SOURCE_ID")
  endif()
  set(source_id "${CMAKE_MATCH_1}")

  set(json "{\n")
  json_members(library name sqh version "${SQH_VERSION}" file sqh.dll
               calling_convention stdcall callback_convention cdecl)
  string(APPEND json "  \"library\": {${library}},\n")
  json_members(sqlite version "${sqlite_version}" source_id "${source_id}")
  string(APPEND json "  \"sqlite\": {${sqlite}, \"version_number\": ${version_number}},\n")

  json_kinds(param "${SQH_PARAM_KINDS}" params)
  json_kinds(result "${SQH_RESULT_KINDS}" results)
  json_kinds(callback_arg "${callback_arg_kinds}" callback_args)
  string(APPEND json "  \"kinds\": {\n    \"parameters\": ${params},\n"
                     "    \"results\": ${results},\n"
                     "    \"callback_arguments\": ${callback_args}\n  },\n")

  # Entry points.
  set(entries "")
  foreach(name IN LISTS SQH_EXPORTS)
    sqh_forward_target(${name} target option)
    sqh_stack_bytes(${name} bytes)
    set(params "")
    foreach(param IN LISTS SQH_${name}_PARAMS)
      string(REPLACE ":" ";" param "${param}")
      list(GET param 0 kind)
      list(GET param 1 pname)
      json_members(members kind "${kind}" name "${pname}")
      if(DEFINED SQH_${name}_CALLBACK_${pname})
        json_string("${SQH_${name}_CALLBACK_${pname}}" type)
        string(APPEND members ", \"callback_type\": ${type}")
      endif()
      list(APPEND params "{${members}}")
    endforeach()
    list(JOIN params ", " params)
    json_members(members name "${name}" family "${SQH_${name}_GROUP}"
                 result "${SQH_${name}_RESULT}" import_symbol "_${name}@${bytes}"
                 calls "${target}" declaration "${declaration_of_${target}}"
                 page "${SQH_SQLITE_PAGE_${target}}")
    set(windows_only false)
    if(SQH_${name}_WINDOWS_ONLY)
      set(windows_only true)
    endif()
    string(CONCAT entry "    {${members},\n     \"stack_bytes\": ${bytes}, "
                        "\"windows_only\": ${windows_only},\n     \"parameters\": [${params}]")
    if(option)
      if(NOT DEFINED SQH_SQLITE_CONSTANT_${option})
        message(FATAL_ERROR "${name}: option ${option} is no integer constant of ${SQLITE_HEADER}")
      endif()
      json_string("${option}" option_name)
      string(APPEND entry ",\n     \"option\": {\"name\": ${option_name}, "
                          "\"value\": ${SQH_SQLITE_CONSTANT_${option}}}")
    endif()
    set(rules "")
    foreach(rule IN LISTS lifetimes_of_${name})
      json_string("${rule}" rule)
      list(APPEND rules "${rule}")
    endforeach()
    list(JOIN rules ",\n       " rules)
    string(APPEND entry ",\n     \"lifetimes\": [${rules}]")
    set(rules "")
    foreach(rule IN LISTS usages_of_${name})
      json_string("${rule}" rule)
      list(APPEND rules "${rule}")
    endforeach()
    list(JOIN rules ",\n       " rules)
    string(APPEND entry ",\n     \"usage\": [${rules}]}")
    list(APPEND entries "${entry}")
  endforeach()
  list(JOIN entries ",\n" entries)
  string(APPEND json "  \"entry_points\": [\n${entries}\n  ],\n")

  # Callback types.
  set(types "")
  foreach(type IN LISTS SQH_CALLBACK_TYPES)
    set(params "")
    foreach(param IN LISTS callback_${type}_params)
      string(REPLACE ":" ";" param "${param}")
      list(GET param 0 kind)
      list(GET param 1 pname)
      set(words 1)
      if(DEFINED callback_words_${kind})
        set(words ${callback_words_${kind}})
      endif()
      json_members(members kind "${kind}" name "${pname}")
      list(APPEND params "{${members}, \"words\": ${words}}")
    endforeach()
    list(JOIN params ", " params)
    callback_signature(${type} signature words)
    math(EXPR bytes "4 * ${words}")
    json_members(members name "${type}" result "${callback_${type}_result}"
                 called "${callback_${type}_about}")
    list(APPEND types "    {${members},\n     \"argument_bytes\": ${bytes}, \"parameters\": [${params}]}")
  endforeach()
  list(JOIN types ",\n" types)
  string(APPEND json "  \"callback_types\": [\n${types}\n  ],\n")

  # Constants.
  set(constants "")
  foreach(constant IN LISTS SQH_SQLITE_CONSTANTS)
    sqh_constant_name(${constant} own)
    set(b "${SQH_SQLITE_CONSTANT_${constant}_BLOCK}")
    json_members(members name "${own}" sqlite_name "${constant}"
                 group "${SQH_SQLITE_BLOCK_${b}_TITLE}" page "${SQH_SQLITE_BLOCK_${b}_PAGE}")
    list(APPEND constants "    {${members}, \"value\": ${SQH_SQLITE_CONSTANT_${constant}}}")
  endforeach()
  list(JOIN constants ",\n" constants)
  string(APPEND json "  \"constants\": [\n${constants}\n  ]\n}\n")

  string(REPLACE "@SC@" ";" json "${json}")
  file(WRITE "${path}" "${json}")
endfunction()
