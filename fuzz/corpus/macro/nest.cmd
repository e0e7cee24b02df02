store-procedure self
  execute-buffer "[self]"
!endm
self
set %b &ind "#[self]"
execute-command-line "store-procedure x %p"
set $debug TRUE
!while &not &seq #fuzz "<END>"
!endwhile
