/*
 * Runs one GET to completion inside a local QEventLoop. The URL and every redirect target must
 * pass updateAddressProblem. readyRead checks the status, enforces maxBytes and reports progress.
 * A failure records its message and aborts the reply, whose finished signal ends the loop. After
 * the loop, the recorded error, then the HTTP status, then the network error decide the result.
 */
#include "updates/http_fetch.h"

#include "updates/update_policy.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace murmelo {

HttpFetchResult httpFetch(const QUrl& url, const HttpFetchOptions& options) {
  if (const QString problem = updateAddressProblem(url); !problem.isEmpty()) return {false, {}, problem};

  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setRawHeader("Accept", options.accept);
  // With this policy Qt follows a redirect only after redirectAllowed is emitted, which the
  // redirected handler does only for allowed targets.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  // Qt aborts the reply after this many milliseconds without data; that shows up as
  // OperationCanceledError, which is reported below as the server not answering.
  request.setTransferTimeout(options.idleTimeoutMs);
  std::unique_ptr<QNetworkReply> reply(network.get(request));

  HttpFetchResult result;
  QEventLoop loop;
  const auto fail = [&](const QString& error) {
    // Only the first failure's message is kept.
    if (result.error.isEmpty()) result.error = error;
    reply->abort();
  };
  QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& next) {
    const QString problem = updateAddressProblem(next);
    if (problem.isEmpty()) {
      emit reply->redirectAllowed();
    } else {
      fail(problem);
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 or outside 2xx fails, so the body of a 404 is never collected.
    if (status < 200 || status > 299) {
      fail(QStringLiteral("Download request failed with status: %1").arg(status));
      return;
    }
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return;
    // Checked before appending, so the body never exceeds maxBytes.
    if (result.body.size() + chunk.size() > options.maxBytes) {
      fail(QStringLiteral("Ответ сервера обновлений слишком большой"));
      return;
    }
    result.body.append(chunk);
    if (options.onChunk) {
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      options.onChunk(length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt, chunk.size());
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();

  // An error set by a handler wins over whatever Qt reports for the abort it caused.
  if (!result.error.isEmpty()) return {false, {}, result.error};
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A reply carrying a non-2xx HTTP status reports that status; status 0 means no HTTP response
  // arrived and is handled as a network error below.
  if (reply->error() != QNetworkReply::NoError && (status < 200 || status > 299) && status != 0) {
    return {false, {}, QStringLiteral("Download request failed with status: %1").arg(status)};
  }
  if (reply->error() != QNetworkReply::NoError) {
    // The transfer timeout ends as a cancelled operation, so that error is reported as the server
    // not answering rather than with Qt's own text.
    const QString why = reply->error() == QNetworkReply::OperationCanceledError
                            ? QStringLiteral("сервер обновлений не отвечает")
                            : reply->errorString();
    return {false, {}, QStringLiteral("Сервер обновлений недоступен: %1").arg(why)};
  }
  result.ok = true;
  return result;
}

}  // namespace murmelo
