# Puts a program or library into the installation directory, finding its
# neighbours through an $ORIGIN run path so the directory can be moved.
function(tolmara_stage target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TOLMARA_STAGE_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${TOLMARA_STAGE_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  add_dependencies(tolmara_stage_all ${target})
endfunction()
