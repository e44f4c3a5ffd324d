// Query forwarding over HTTP; see forward.h.
#include "searcher/forward/forward.h"

#include "common/html.h"
#include "common/strings.h"
#include "searcher/forward/http_client.h"

namespace qm {
namespace {

// An empty ForwardWriter falls back to html_put_bytes, the program's output. A given writer
// receives every byte by length, so NULs in a relayed answer pass through.
void emit(const ForwardWriter& writer, std::string_view text) {
  if (writer)
    writer(text.data(), text.size());
  else
    html_put_bytes(text.data(), text.size());
}

}  // namespace

ForwardPage forward_page_range(const std::string* b, int total, int rows) {
  ForwardPage page;
  if (b) {
    // The test cases expect leading blanks and trailing non-digits to be tolerated (" 7x" gives
    // 7). A value outside 1..total leaves first at 1.
    long long v = string_leading_number(*b);
    if (v >= 1 && v <= total) page.first = int(v);
  }
  // The sum is taken in long long so that a large rows cannot overflow int. Example: b "41", total
  // 42, rows 10 gives first 41, and last 50 is capped to 42. A total of 0 gives first 1 and last
  // 0, an empty page.
  long long last = (long long)page.first + rows - 1;
  page.last = int(last < total ? last : total);
  return page;
}

std::string forward_query_text(const ForwardInput& in) {
  std::string q;
  q.reserve(kForwardQueryLimit);
  q += in.active_page;
  q += "?s=";
  q += in.s;
  q += "&p=";
  q += in.p;
  q += "&o=";
  // An empty order option sends an empty value (a NUL here would cut the query short).
  if (!in.o.empty()) q += in.o[0];
  q += "&a=" + std::to_string(in.rows);
  q += "&b=" + std::to_string(in.first_item);
  q += "&t=" + std::to_string(in.total);
  q += "&h=";
  // Only exactly "1" sends '1'. "2" or an empty value sends '0'.
  q += in.h == "1" ? '1' : '0';
  q += "&f=";
  q += in.f == "1" ? '1' : '0';
  q += "&z=";
  q += in.z;
  if (!in.g.empty()) {
    q += "&g=";
    q += in.g;
  }
  for (const ForwardHit& hit : in.hits) {
    std::string piece = "&i=" + hit.db_table + "," + hit.path + "," + std::to_string(hit.score);
    // The loop stops at the first piece that does not fit rather than skipping it. Later, shorter
    // hits are dropped too, so the hits sent stay a prefix of the rank order.
    if (q.size() + piece.size() > kForwardQueryLimit) break;
    q += piece;
  }
  return q;
}

void forward_build_request(HttpClient& client, const ForwardInput& input, const ForwardWriter& writer) {
  std::string proxy = input.proxy_ip;
  // Blanks are trimmed first, so a ProxyIP made only of blanks counts as empty and the request
  // goes direct.
  string_trim(proxy, " ");
  // Proxy mode is set on every call, on or off, so a client reused after a proxied forwarding does
  // not keep sending to the proxy.
  if (input.use_proxy && !proxy.empty())
    http_set_proxy(client, proxy, input.proxy_port);
  else
    http_set_proxy(client, "", 0);
  forward_query(client, forward_query_text(input), writer);
}

void forward_query(HttpClient& client, std::string_view query, const ForwardWriter& writer) {
  http_set_accept(client, kHttpText | kHttpHtml);

  // The query is split at the first '?'. Everything after it, including any further '?', is the
  // form body.
  size_t question = query.find('?');
  if (question == std::string_view::npos) {
    emit(writer, kForwardCommandFailed);
    return;
  }
  std::string_view address = query.substr(0, question);
  std::string_view body = query.substr(question + 1);

  ParsedUrl url;
  // url_parse skips leading blanks, while the address comment written later keeps the address
  // exactly as given.
  if (!url_parse(address, url)) {
    emit(writer, kForwardFailed);
    return;
  }

  std::string proxy_host;
  int proxy_port = 0;
  bool proxy = http_get_proxy(client, proxy_host, proxy_port);
  std::string target = url.path;
  if (proxy) {
    target = "http://" + url.host;
// GCC 12 warns falsely (-Wrestrict, GCC bug 105329) about the string copies it inlines here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    if (url.port != 80) target += ":" + std::to_string(url.port);
#pragma GCC diagnostic pop
    target += url.path;
  }

  // The GET header becomes a POST with the form body after it.
  std::string request = http_build_request(client, target, url.host);
  // http_build_request begins the header with "GET", and those three bytes are replaced by "POST".
  request.replace(0, 3, "POST");
  size_t end = request.find("\r\n\r\n");
  if (end == std::string::npos) {
    emit(writer, kForwardCommandFailed);
    return;
  }
  // Cutting at the blank line drops the final "\r\n\r\n", so the form headers can be appended
  // before a new blank line ends the header.
  request.resize(end);
  request += "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
  request += std::to_string(body.size());
  request += "\r\n\r\n";
  request += body;

  std::string received;
  // In proxy mode the connection goes to the proxy, and url.host then appears only in the target
  // and the HOST line.
  bool ok = proxy ? http_exchange(client, proxy_host, proxy_port, request, received)
                  : http_exchange(client, url.host, url.port, request, received);
  std::string answer;
  int content_class = 0;
  // Any status but 200 gives the same failure line, and so do the parser's own codes for no body
  // or no header end.
  if (!ok || http_parse_response(received, answer, content_class) != 200) {
    emit(writer, kForwardFailed);
    return;
  }
  emit(writer, answer);
  // The address comment follows the body and carries the address as it came, leading blanks
  // included.
  emit(writer, "\n<!--");
  emit(writer, address);
  emit(writer, "-->\n");
}

}  // namespace qm
