*top
set $line &rev $line
!goto end
!force no-such
*end
set %x &ind %y
#fuzz
set $curchar 65
