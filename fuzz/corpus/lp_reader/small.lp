Minimize
 obj: 2 x - y + [ 4 x * y ] / 2 + 1
Subject To
 c1: x + y + z <= 2
 c2: x + z = 1
Binaries
 x y z
End
