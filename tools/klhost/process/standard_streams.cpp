#include "tools/klhost/process/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace klhost {

int keepStandardStreamsOpen() {
  int closed = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    closed |= 1 << fd;
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) continue;
    if (opened != fd) {  // the lowest free number is fd itself, unless another thread took it
      dup2(opened, fd);
      close(opened);
    }
  }
  return closed;
}

}  // namespace klhost
