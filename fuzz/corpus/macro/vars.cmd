set $debug FALSE
set $wchars abc
set %s "quoted ~"text~" here
execute-command-line "forward-character"
&add 1 forward-character
set $search &upp %s
describe-variables
