# fish completion for tavrelh, the help library tool: its commands, each
# command's options and their values, and the application names here (the
# *.hlp files without their extension, and the directories that hold a
# helptext.dbf). Installed as /usr/share/fish/vendor_completions.d/tavrelh.fish.

set -l commands list show check decompile export browse diff build lsp

function __tavrelh_applications
    for path in *.hlp *.HLP */
        if string match -qir '\.hlp$' -- $path
            string replace -ir '\.hlp$' '' -- $path
        else if test -f $path/helptext.dbf -o -f $path/HELPTEXT.DBF
            string trim -r -c / -- $path
        end
    end
end

# The finding codes with their titles, as `check --list-codes` lists them
# ("CODE (SEVERITY): TITLE", the fix indented below), from the tavrelh typed.
function __tavrelh_codes
    set -l program (commandline -opc)[1]
    command $program check --list-codes 2>/dev/null | string replace -rf '^([a-z0-9-]+) \([a-z]+\): (.*)$' '$1\t$2'
end

complete -c tavrelh -f
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a list -d 'one line per record'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a show -d 'draw the help window of KEY'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a check -d 'findings in a library or a help source'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a decompile -d 'a help source that rebuilds the library'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a export -d 'an HTML page of every help window'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a browse -d 'the help windows full-screen'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a diff -d 'what two libraries hold differently'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a build -d 'build the library from APP.hlp in one step'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -a lsp -d 'the language server of help sources'
complete -c tavrelh -n "not __fish_seen_subcommand_from $commands" -l version -d 'show the version'
complete -c tavrelh -l help -d 'show the usage'

complete -c tavrelh -n "__fish_seen_subcommand_from list show check decompile export browse diff build" -a '(__tavrelh_applications)' -d 'application'
complete -c tavrelh -n "__fish_seen_subcommand_from check browse diff build" -a '(__fish_complete_suffix .hlp)'
complete -c tavrelh -n "__fish_seen_subcommand_from list show check decompile export browse build" -l library -r -a '(__fish_complete_directories)' -d 'the help library directory'
complete -c tavrelh -n "__fish_seen_subcommand_from $commands" -l codepage -x -a '437 850 1252 utf-8' -d 'code page'
complete -c tavrelh -n "__fish_seen_subcommand_from list diff" -l json -d 'JSON for scripts'
complete -c tavrelh -n "__fish_seen_subcommand_from list" -l table -r -F -d 'the help table FILE alone, no texts'
complete -c tavrelh -n "__fish_seen_subcommand_from diff" -l stat -d 'a line per kind of change and a total'
complete -c tavrelh -n "__fish_seen_subcommand_from diff" -l quiet -d 'nothing printed: the status says'
complete -c tavrelh -n "__fish_seen_subcommand_from show" -l plain -d '25 plain lines'
complete -c tavrelh -n "__fish_seen_subcommand_from show" -l ascii -d 'frame of + - |'
complete -c tavrelh -n "__fish_seen_subcommand_from check" -l format -x -a 'gcc json sarif' -d 'output form'
complete -c tavrelh -n "__fish_seen_subcommand_from check" -l color -x -a 'auto always never' -d 'colour'
complete -c tavrelh -n "__fish_seen_subcommand_from check build" -l ignore -x -a '(__tavrelh_codes)' -d 'drop the findings of this code'
complete -c tavrelh -n "__fish_seen_subcommand_from check" -l list-codes -d 'every code with its severity, title and fix'
complete -c tavrelh -n "__fish_seen_subcommand_from decompile export" -s o -l output -r -F -d 'write to FILE'
complete -c tavrelh -n "__fish_seen_subcommand_from export" -l html -d 'HTML'
complete -c tavrelh -n "__fish_seen_subcommand_from build" -l strict -d 'warnings stop the build'
complete -c tavrelh -n "__fish_seen_subcommand_from build" -l watch -d 'build again on each change'
complete -c tavrelh -n "__fish_seen_subcommand_from check build" -l source-encoding -x -a utf-8 -d 'the help source is UTF-8'
