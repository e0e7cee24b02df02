store-procedure p %a %b
  set %r &cat %a %b
  !return
!endm
p 1 2
2 p x
