# varnex_layer(TARGET FOLDER): puts FOLDER's headers, and no other part of the source tree, on
# the include path of TARGET and of whatever links it. Each folder is reached through a
# directory of its own that holds only a link to it, so "engine/..." is found only by targets
# that link the engine: a layer can include itself and what it links, never a layer above.
function(varnex_layer_root folder out_var)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

function(varnex_layer target folder)
  varnex_layer_root(${folder} root)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
