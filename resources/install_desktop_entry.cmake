# Run by `cmake --install`: writes the launcher entry with Exec and TryExec pointing at the binary
# just installed. Expects VENNIC_DESKTOP_SOURCE, VENNIC_BINDIR and VENNIC_DATADIR.

function(install_path relative out)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

install_path("${VENNIC_BINDIR}" bindir)
install_path("${VENNIC_DATADIR}" datadir)
set(binary "${bindir}/vennic")

# Desktop entries are key files: a backslash is written twice. Exec is a command line besides: a
# path with a space or another reserved character is quoted, and inside the quotes ", `, $ and \
# take a backslash; a literal % is %%.
string(REPLACE "\\" "\\\\" try_exec "${binary}")
set(exec "${binary}")
string(REGEX MATCH "[] \t\"'\\\\><~|&;$*?#()`[]" reserved "${exec}")
if(reserved)
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" exec "${exec}")

file(READ "${VENNIC_DESKTOP_SOURCE}" entry)
set(placeholder "\nExec=vennic\n")
string(FIND "${entry}" "${placeholder}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${VENNIC_DESKTOP_SOURCE} has no line 'Exec=vennic' to replace")
endif()
string(REPLACE "${placeholder}" "\nTryExec=${try_exec}\nExec=${exec}\n" entry "${entry}")

set(target "$ENV{DESTDIR}${datadir}/applications/app.vennic.Vennic.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
