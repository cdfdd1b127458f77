# Writes OUTPUT from the word list INPUT: the lines made of letters and apostrophes only.
file(STRINGS ${INPUT} lines ENCODING UTF-8)
list(FILTER lines INCLUDE REGEX "^[A-Za-z']+$")
list(JOIN lines "\n" text)
file(WRITE ${OUTPUT} "# Made at build time from Debian's wbritish word list.\n${text}\n")
