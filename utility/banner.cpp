/*
 * Writes the fixed banner text to standard output, through stdio's buffer.
 */
#include "banner.h"

#include <cstdio>

namespace {

constexpr char banner[] = "\nBLITMARK v1.10a - A ZANTRA Utility - (C) 1994 ZANTRA Software\n\n";

}  // namespace

void print_banner() {
  std::fputs(banner, stdout);
}
