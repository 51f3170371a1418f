# Completion of quillet's options in fish, installed as
# share/fish/vendor_completions.d/quillet.fish.

complete -c quillet -f -a '(__fish_complete_directories)' -d 'open the window on this folder'
complete -c quillet -l from -x -a '(__fish_complete_directories)' -d 'Folder whose files are renamed'
complete -c quillet -l to -x -a '(__fish_complete_directories)' -d 'Folder that receives the renamed copies'
complete -c quillet -l prefix -x -d 'Text put in front of every number'
complete -c quillet -l only -x -d 'Only rename these file types (jpg,png)'
complete -c quillet -l keep-extensions -d "Keep every file's extension"
complete -c quillet -l remove-extensions -d 'Give the new names no extension'
complete -c quillet -l replace-extensions -x -d 'Give every new name this extension'
complete -c quillet -l no-limit-zeros -d 'Pad every number to five digits'
complete -c quillet -l allow-overwrite -d 'Let a copy take the place of a file of its new name'
complete -c quillet -l delete-originals -d 'Send each original to the trash once it is copied'
complete -c quillet -s y -l yes -d 'Proceed without asking'
complete -c quillet -s n -l dry-run -d 'Print the plan and change nothing'
complete -c quillet -l print0 -d 'With --dry-run, the plan as NUL-separated names'
complete -c quillet -l json -d 'With --dry-run, the plan as one JSON object'
complete -c quillet -s q -l quiet -d 'No progress line and no review'
complete -c quillet -l undo-last-run -d 'Take back the last run'
complete -c quillet -s h -l help -d 'Show the help'
complete -c quillet -s V -l version -d 'Show the version'
