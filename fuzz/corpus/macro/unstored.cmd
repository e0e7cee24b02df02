!if FALSE
store-procedure x
!endif
!endwhile
!endm
