# Run by CPack between installing and packing: `strip` without arguments keeps the compiler's
# .comment section, which nothing reads. The .note.package version note stays.
foreach(binary usr/lib/serialdesk/serialdesk usr/bin/serialdesk-device usr/bin/serialdesk-params)
  execute_process(COMMAND objcopy --remove-section=.comment ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${binary}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
