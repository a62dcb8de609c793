# cmake -DCMARK=... -DIN=guide.md -DOUT=page.html -DTEMPLATE=help-page.html -P MakeHelpPage.cmake
# The guide's Markdown as a whole page: its sections get anchors and a list of contents
# under the title.
execute_process(COMMAND ${CMARK} --smart ${IN} OUTPUT_VARIABLE body RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cmark failed on ${IN}")
endif()

# A ";" would split CMake's lists: kept out of the way until the page is written.
string(REPLACE ";" "@SEMICOLON@" body "${body}")

string(REGEX MATCH "<h1>([^<]*)</h1>" title "${body}")
set(title "${CMAKE_MATCH_1}")

# Anchors as the usual Markdown renderers make them: lower case, words joined by "-".
string(REGEX MATCHALL "<h[23]>[^\n]*</h[23]>" headings "${body}")
set(contents "")
foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^<h([23])>(.*)</h[23]>$" "\\1" level "${heading}")
    string(REGEX REPLACE "^<h[23]>(.*)</h[23]>$" "\\1" text "${heading}")
    string(REGEX REPLACE "<[^>]*>" "" plain "${text}")
    string(REGEX REPLACE "&[a-z]+;" "" slug "${plain}")
    string(TOLOWER "${slug}" slug)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
    string(REPLACE " " "-" slug "${slug}")
    string(REPLACE "${heading}" "<h${level} id=\"${slug}\">${text}</h${level}>" body "${body}")
    if(level STREQUAL "2")
        string(APPEND contents "<li><a href=\"#${slug}\">${text}</a></li>\n")
    endif()
endforeach()
string(REPLACE "</h1>" "</h1>\n<nav><ul>\n${contents}</ul></nav>" body "${body}")

string(REPLACE "@SEMICOLON@" ";" body "${body}")
string(REPLACE "@SEMICOLON@" ";" title "${title}")

file(READ ${TEMPLATE} page)
string(REPLACE "@TITLE@" "${title}" page "${page}")
string(REPLACE "@BODY@" "${body}" page "${page}")
file(WRITE ${OUT} "${page}")
