# drelk_workspace_resources(<root> <output>): writes the program's resources that the
# workspace settings need (log templates, the record schema, the standard pattern codes)
# into the source file <output> when the build is configured, and again whenever one of
# them changes. <root> is the repository's folder.
function(drelk_workspace_resources root output)
  set(resource_files
    ${root}/app/log/document/templates/as1726.json
    ${root}/app/log/document/templates/rms.json
    ${root}/app/log/document/templates/gint_au.json
    ${root}/assets/record_schema.json
    ${root}/patterns/ground_patterns.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${resource_files}
    ${root}/server/workspace_resources.cpp.in)
  file(READ ${root}/app/log/document/templates/as1726.json DRELK_TEMPLATE_AS1726)
  file(READ ${root}/app/log/document/templates/rms.json DRELK_TEMPLATE_RMS)
  file(READ ${root}/app/log/document/templates/gint_au.json DRELK_TEMPLATE_GINT_AU)
  file(READ ${root}/assets/record_schema.json DRELK_RECORD_SCHEMA)
  file(READ ${root}/patterns/ground_patterns.cpp patterns_source)
  string(REGEX MATCH "QStringList all\\{([^}]*)\\}" symbol_list "${patterns_source}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "The standard pattern codes were not found in patterns/ground_patterns.cpp.")
  endif()
  set(DRELK_SYMBOL_CODES "${CMAKE_MATCH_1}")
  configure_file(${root}/server/workspace_resources.cpp.in ${output} @ONLY)
endfunction()
