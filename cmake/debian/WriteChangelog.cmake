# Writes the package's changelog, dated by the last commit, and its gzip'd copy; run by every
# build, rewriting them only when their text changes. Takes SOURCE_DIR, TEMPLATE, OUTPUT_DIR,
# PROJECT_VERSION and VARNEX_MAINTAINER.
include(${SOURCE_DIR}/cmake/SourceDateEpoch.cmake)
source_date_epoch(epoch ${SOURCE_DIR})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP VARNEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${TEMPLATE} ${OUTPUT_DIR}/changelog @ONLY)
if(NOT EXISTS ${OUTPUT_DIR}/changelog.gz OR ${OUTPUT_DIR}/changelog IS_NEWER_THAN ${OUTPUT_DIR}/changelog.gz)
  # -n: no name or time in the header, so equal text gives equal bytes.
  execute_process(COMMAND gzip -9nkf ${OUTPUT_DIR}/changelog COMMAND_ERROR_IS_FATAL ANY)
endif()
