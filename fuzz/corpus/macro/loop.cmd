set %i 0
!while &les %i 10
  set %i &add %i 1
  !if &equ &mod %i 3 0
    !break
  !endif
!endwhile
