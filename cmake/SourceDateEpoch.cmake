# source_date_epoch(OUT SOURCE_DIR): the time the package's files and dates are given, in seconds
# since 1970: SOURCE_DATE_EPOCH when the caller sets it, else the last commit's time, else (a tree
# without its history) the time of the top CMakeLists.txt; so that two builds of one commit agree.
function(source_date_epoch out_var source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    find_program(gitProgram git)
    if(gitProgram)
      execute_process(COMMAND ${gitProgram} -C ${source_dir} log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        set(epoch "")
      endif()
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${source_dir}/CMakeLists.txt epoch "%s" UTC)
  endif()
  set(${out_var} ${epoch} PARENT_SCOPE)
endfunction()
