file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\nextern const char* const ${SYMBOL};\nconst char* const ${SYMBOL} = R\"__form__(${content})__form__\";\n")
