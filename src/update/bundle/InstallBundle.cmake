# Run by `cmake --install` after everything else is installed, with the
# program's files in the staging tree WALLET_BUNDLE_TREE
# ("builds/.staging-<uuid>") under the prefix (made absolute, and free of
# ";", as the install began): writes the tree's bundle.json from BUNDLE_INFO
# (identifier, version, build) with the list of the files this install put
# in the tree, so that an update later moves and removes only those, names
# the tree WALLET_BUNDLE_TREE_NAME ("<build>-<uuid>"), then puts it in
# place, so that the prefix is an updatable bundle
# (src/update/bundle/UpdateBundle.h):
#     <prefix>/builds/current -> <build>-<uuid>
#     <prefix>/<entry> -> builds/current/<entry>   for each entry at the top of the tree
# An install into a folder that is a bundle already puts its own tree in
# place with one rename(), as an update does; the tree it replaces goes at
# the program's next start. A folder whose top already holds one of those
# entries of its own (~/.local/bin, say) cannot be laid out so: the install
# stops and takes its tree away (and builds/, when it made that); so does a
# package's install (DESTDIR) for such a folder. An install that stops
# before its tree is named (a full disk) leaves a staging folder, which the
# program's next start removes, and which the next install does not mind.
# A release archive is one tree: the contents of <prefix>/builds/current.
# Nothing here takes a path for a pattern (no GLOB): the prefix may hold
# brackets, "*" or "?".
set(bundle_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(tree_root "${bundle_root}/${WALLET_BUNDLE_TREE}")
set(tree_name "${WALLET_BUNDLE_TREE_NAME}")
if(NOT WALLET_BUNDLE_TREE MATCHES "^builds/\\.staging-[0-9a-f-]+$" OR NOT tree_name MATCHES "^[0-9]+-[0-9a-f-]+$"
   OR NOT IS_DIRECTORY "${tree_root}")
    message(FATAL_ERROR "bundle: no tree at ${tree_root}")
endif()

# The files installed in the tree, and the entries at its top.
set(bundle_files "")
set(tree_entries "bundle.json")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    # Listed under the prefix, or (some versions) under DESTDIR as well.
    file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}/${WALLET_BUNDLE_TREE}" "${installed}")
    if(relative MATCHES "^\\.\\./")
        file(RELATIVE_PATH relative "${tree_root}" "${installed}")
    endif()
    if(relative STREQUAL "" OR relative STREQUAL "bundle.json" OR relative MATCHES "^\\.\\./")
        continue()
    endif()
    string(REGEX REPLACE "/.*" "" entry "${relative}")
    list(APPEND tree_entries "${entry}")
    string(REPLACE "\\" "\\\\" relative "${relative}")
    string(REPLACE "\"" "\\\"" relative "${relative}")
    list(APPEND bundle_files "\"${relative}\"")
endforeach()
list(REMOVE_DUPLICATES tree_entries)
list(REMOVE_ITEM tree_entries "builds")
list(FIND bundle_files "\"bin/velmorrant-wallet\"" program_at)
if(program_at EQUAL -1)
    file(REMOVE_RECURSE "${tree_root}")
    message(FATAL_ERROR "bundle.json: the program is not among the files installed")
endif()
list(REMOVE_DUPLICATES bundle_files)
list(SORT bundle_files)
list(JOIN bundle_files "," bundle_list)
file(READ "${BUNDLE_INFO}" bundle_info)
string(JSON bundle_info SET "${bundle_info}" files "[${bundle_list}]")
message(STATUS "Installing: ${tree_root}/bundle.json")
file(WRITE "${tree_root}/bundle.json" "${bundle_info}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${tree_root}/bundle.json")

# Each entry at the top of the tree is reached by a link of the same name at
# the top of the bundle; a name the folder holds for itself already stops
# the install before anything of the layout is made, and takes away what
# the install made (its tree, and builds/ when it made that). Staged for a
# package (DESTDIR), the folder it is for is judged on this system too: a
# package for /usr or /usr/local would make their bin/ a link.
set(current "${bundle_root}/builds/current")
set(judged_roots "${bundle_root}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    list(APPEND judged_roots "${CMAKE_INSTALL_PREFIX}")
endif()
foreach(root IN LISTS judged_roots)
    foreach(entry IN LISTS tree_entries ITEMS builds/current)
        set(at "${root}/${entry}")
        if(entry STREQUAL "builds/current")
            set(expected "")
        else()
            set(expected "builds/current/${entry}")
        endif()
        if(IS_SYMLINK "${at}")
            file(READ_SYMLINK "${at}" held)
            if(expected STREQUAL "" OR held STREQUAL expected)
                continue()
            endif()
        elseif(NOT EXISTS "${at}")
            continue()
        endif()
        file(REMOVE_RECURSE "${tree_root}")
        if(WALLET_BUNDLE_MAKES_BUILDS)
            file(REMOVE_RECURSE "${bundle_root}/builds")
        endif()
        message(FATAL_ERROR "${root} holds ${entry} of its own: install Dodazu into a folder of its own "
                            "(--prefix ~/Applications/Dodazu, say), which the install lays out as an "
                            "updatable bundle")
    endforeach()
endforeach()
foreach(entry IN LISTS tree_entries)
    if(NOT IS_SYMLINK "${bundle_root}/${entry}")
        message(STATUS "Installing: ${bundle_root}/${entry} -> builds/current/${entry}")
        file(CREATE_LINK "builds/current/${entry}" "${bundle_root}/${entry}" SYMBOLIC)
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bundle_root}/${entry}")
endforeach()

# The tree whole: named as a tree, its files listed where they are now
# (CMake lists them without DESTDIR, this script with it).
set(staging_root "${tree_root}")
set(tree_root "${bundle_root}/builds/${tree_name}")
file(RENAME "${staging_root}" "${tree_root}")
set(listed "")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    foreach(root IN ITEMS "${bundle_root}" "${CMAKE_INSTALL_PREFIX}")
        string(FIND "${installed}" "${root}/${WALLET_BUNDLE_TREE}/" at)
        if(at EQUAL 0)
            string(LENGTH "${root}/${WALLET_BUNDLE_TREE}" staging_length)
            string(SUBSTRING "${installed}" ${staging_length} -1 rest)
            set(installed "${root}/builds/${tree_name}${rest}")
            break()
        endif()
    endforeach()
    list(APPEND listed "${installed}")
endforeach()
set(CMAKE_INSTALL_MANIFEST_FILES "${listed}")

# The tree in place: a new link renamed onto builds/current, in one step.
string(RANDOM LENGTH 32 link_seed)
string(UUID link_uuid NAMESPACE 6ba7b810-9dad-11d1-80b4-00c04fd430c8 NAME "${link_seed}" TYPE SHA1)
set(link "${bundle_root}/builds/.link-${link_uuid}")
file(CREATE_LINK "${tree_name}" "${link}" SYMBOLIC)
message(STATUS "Installing: ${current} -> ${tree_name}")
file(RENAME "${link}" "${current}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${current}")
