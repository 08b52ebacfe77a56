#include <windows.h>
#include <cstdio>

int main() {
  std::printf("main job: placeholder\n");
  return 0;
}
