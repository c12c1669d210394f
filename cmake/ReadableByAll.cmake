# readable_by_all(PATH...): every folder under each PATH (and PATH itself) becomes 0755
# and every file 0644, whatever the umask of the build or the private folder a tool
# made, so a bundle built by one user runs for another.
function(readable_by_all)
  foreach(path IN LISTS ARGN)
    file(CHMOD_RECURSE ${path}
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                               WORLD_EXECUTE)
  endforeach()
endfunction()
