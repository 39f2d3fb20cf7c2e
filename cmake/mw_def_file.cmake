# The DLL's .def file as a host's toolchain reads it: the exports the linker
# listed (IN), after a LIBRARY line naming the DLL, so that an import library
# made from it (dlltool -d, MSVC's lib /def) imports from that DLL.
#   -DIN=markweave-exports.def -DOUT=markweave.def -DDLL=markweave.dll
file(READ ${IN} exports)
string(REGEX REPLACE "^LIBRARY[^\n]*\n" "" exports "${exports}")
file(WRITE ${OUT}.tmp "LIBRARY ${DLL}\n${exports}")
file(RENAME ${OUT}.tmp ${OUT})
