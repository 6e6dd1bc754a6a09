// Two instructions that a 386 lacks, for the scan's test: a conditional move (Pentium Pro) and a
// byte swap (486).
int larger(int a, int b) {
  return a > b ? a : b;
}

unsigned swapped(unsigned value) {
  return __builtin_bswap32(value);
}
