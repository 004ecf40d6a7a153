Maximize
 obj: 3 a + [ a * b - 2 b * c ] / 2
Subject To
 r: a + b + c >= 1
 s: 2 a - c <= 1
Binary
 a b c
End
