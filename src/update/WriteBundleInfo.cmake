# Run by `cmake --install` after everything else is installed: writes the
# bundle's bundle.json from BUNDLE_INFO (identifier, version, build) with the
# list of the files this install put in the prefix, so that an update later
# moves and removes only those (src/update/UpdateBundle.h).
set(bundle_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(bundle_files "")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    file(RELATIVE_PATH relative "${bundle_root}" "${installed}")
    if(relative STREQUAL "" OR relative STREQUAL "bundle.json" OR relative MATCHES "^\\.\\./")
        continue()
    endif()
    string(REPLACE "\\" "\\\\" relative "${relative}")
    string(REPLACE "\"" "\\\"" relative "${relative}")
    list(APPEND bundle_files "\"${relative}\"")
endforeach()
list(REMOVE_DUPLICATES bundle_files)
list(SORT bundle_files)
list(JOIN bundle_files "," bundle_list)
file(READ "${BUNDLE_INFO}" bundle_info)
string(JSON bundle_info SET "${bundle_info}" files "[${bundle_list}]")
message(STATUS "Installing: ${bundle_root}/bundle.json")
file(WRITE "${bundle_root}/bundle.json" "${bundle_info}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bundle_root}/bundle.json")
