// Memory and string functions, and the character classes of the "C" locale. The block moves and
// fills are REP string instructions: the compiler also calls these for its own copies, so they
// must not be loops that it could turn back into calls to themselves.

#include <ctype.h>
#include <string.h>

extern "C" {

// Block operations and string functions work on raw memory and keep no state of their own. The
// copying side rests on this forward block move: memmove uses it whenever ascending order is
// harmless, and strcpy, and strcat through it, copy the text with its ending zero this way. It
// expects the processor's direction flag to be clear, as the calling convention has it. strcmp is
// strncmp without a practical limit, the span functions ask strchr, and the character classes are
// built from a few ASCII ranges.
void* memcpy(void* destination, const void* source, size_t size) {
  void* to = destination;
  asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(size) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t size) {
  // Ascending order is right when the destination lies at or below the source, as each byte is
  // read before it is overwritten, or when the blocks are apart. With source 100, destination 102
  // and size 4, 104 <= 102 fails and the copy runs backwards. Size zero always takes this branch,
  // so size - 1 below cannot wrap.
  if (destination <= source || static_cast<const char*>(source) + size <= destination) {
    return memcpy(destination, source, size);
  }
  // Overlapping with the destination above: backwards, from the last byte.
  void* to = static_cast<char*>(destination) + size - 1;
  const void* from = static_cast<const char*>(source) + size - 1;
  // The direction flag must be cleared again at once: compiled code and the other REP instructions
  // here count on ascending addresses.
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(size) : : "memory");
  return destination;
}

void* memset(void* destination, int value, size_t size) {
  void* to = destination;
  // STOSB stores AL alone, so a value of 0x141 fills with 0x41.
  asm volatile("rep stosb" : "+D"(to), "+c"(size) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* a, const void* b, size_t size) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < size; ++i) {
    // Bytes compare as unsigned, so 0x80 ranks above 0x7F.
    if (x[i] != y[i])
      return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* block, int value, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (p[i] == static_cast<unsigned char>(value))
      return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

size_t strnlen(const char* text, size_t most) {
  size_t length = 0;
  while (length < most && text[length] != '\0') ++length;
  return length;
}

char* strcpy(char* destination, const char* source) {
  return static_cast<char*>(memcpy(destination, source, strlen(source) + 1));
}

char* strncpy(char* destination, const char* source, size_t size) {
  size_t i = 0;
  for (; i < size && source[i] != '\0'; ++i) destination[i] = source[i];
  // A shorter source is padded with zeros to the full size; one of size characters or more leaves
  // no ending zero.
  for (; i < size; ++i) destination[i] = '\0';
  return destination;
}

char* strcat(char* destination, const char* source) {
  strcpy(destination + strlen(destination), source);
  return destination;
}

char* strncat(char* destination, const char* source, size_t size) {
  char* end = destination + strlen(destination);
  size_t i = 0;
  for (; i < size && source[i] != '\0'; ++i) end[i] = source[i];
  // The zero comes on top of the size characters, so the destination needs room for size + 1 after
  // its old text.
  end[i] = '\0';
  return destination;
}

int strcmp(const char* a, const char* b) {
  return strncmp(a, b, static_cast<size_t>(-1));
}

int strncmp(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
    if (x == '\0')
      break;
  }
  return 0;
}

char* strchr(const char* text, int c) {
  for (;; ++text) {
    // The match is tested before the end, so searching for '\0' finds the terminator.
    if (*text == static_cast<char>(c))
      return const_cast<char*>(text);
    if (*text == '\0')
      return nullptr;
  }
}

char* strrchr(const char* text, int c) {
  const char* found = nullptr;
  for (;; ++text) {
    if (*text == static_cast<char>(c))
      found = text;
    if (*text == '\0')
      return const_cast<char*>(found);
  }
}

size_t strspn(const char* text, const char* accepted) {
  // The zero must be tested first: strchr would find it in accepted's own terminator, and the scan
  // would run on past the text.
  size_t length = 0;
  while (text[length] != '\0' && strchr(accepted, text[length]) != nullptr) ++length;
  return length;
}

size_t strcspn(const char* text, const char* rejected) {
  size_t length = 0;
  while (text[length] != '\0' && strchr(rejected, text[length]) == nullptr) ++length;
  return length;
}

int isdigit(int c) {
  return c >= '0' && c <= '9';
}

int isupper(int c) {
  return c >= 'A' && c <= 'Z';
}

int islower(int c) {
  return c >= 'a' && c <= 'z';
}

int isalpha(int c) {
  return isupper(c) || islower(c);
}

int isalnum(int c) {
  return isalpha(c) || isdigit(c);
}

int isxdigit(int c) {
  return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int isspace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

int isblank(int c) {
  return c == ' ' || c == '\t';
}

int iscntrl(int c) {
  // The lower bound keeps EOF and other negative values out.
  return (c >= 0 && c < 0x20) || c == 0x7F;
}

int isprint(int c) {
  return c >= 0x20 && c < 0x7F;
}

int isgraph(int c) {
  return c > 0x20 && c < 0x7F;
}

int ispunct(int c) {
  return isgraph(c) && !isalnum(c);
}

int toupper(int c) {
  return islower(c) ? c - 'a' + 'A' : c;
}

int tolower(int c) {
  return isupper(c) ? c - 'A' + 'a' : c;
}

}  // extern "C"
