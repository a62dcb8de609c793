# qrvn_render_icon(SVG SIZE PNG): PNG, a SIZE x SIZE bitmap drawn from SVG when the build
# needs it. The program (shell/) and the package (packaging/) draw theirs the same way.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

function(qrvn_render_icon svg size png)
    get_filename_component(folder ${png} DIRECTORY)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
        DEPENDS ${svg}
        VERBATIM)
endfunction()
