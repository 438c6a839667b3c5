#pragma once

// A minimal HTTP/1.1 peer on 127.0.0.1 for the transfer benchmark, run as a
// child process so that its buffers do not count towards the client's
// memory. Every connection serves one request and is closed:
//   POST ...         reads the body (Content-Length or chunked) and discards it,
//                    then answers with a small JSON envelope;
//   GET  .../download  answers with downloadBytes bytes of content;
//   GET  /mobile/dokumente?…  a folder of 200 documents of downloadBytes each
//                    on the first page (offset=0), nothing on later ones.
// Prints its port on the first line of standard output.
int runSinkServer(long long downloadBytes);
