// The scheme handler inside the real web engine: the fixture page served
// from murmelo://app, with its policy enforced by the engine itself.

#include "assets/asset_scheme.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

namespace {

using murmelo::assets::AssetSchemeHandler;

// The exact source of the one script admitted beyond the page's own. The injected-content test
// appends a script element with this same text and expects it to run, so both uses must stay
// byte-identical.
constexpr char kHostScript[] = "window.hostScriptRan = true;";

// One profile and scheme handler are shared by the whole suite. Each test gets a fresh page built
// on that profile, so values the tests leave in window, such as violations or probe, never carry
// over.
class SchemeHandler : public ::testing::Test {
 protected:
  // Order matters: the admitted script is registered before the handler is installed on the
  // profile, so the very first page load already knows about it. Only the profile is deleted
  // explicitly, in TearDownTestSuite.
  static void SetUpTestSuite() {
    profile_ = new QWebEngineProfile();  // off the record
    handler_ = new AssetSchemeHandler(profile_);
    handler_->allowInjectedScripts({QByteArray(kHostScript)});
    profile_->installUrlSchemeHandler("murmelo", handler_);
  }
  // Runs after every test's TearDown has already released its page, so no page outlives the
  // profile it was built on.
  static void TearDownTestSuite() {
    delete profile_;
    profile_ = nullptr;
  }

  // A new page per test, built on the shared profile and so served by the shared handler.
  void SetUp() override { page_ = std::make_unique<QWebEnginePage>(profile_); }
  void TearDown() override { page_.reset(); }

  // Blocks in a local event loop until loadFinished fires or 15 s pass, and returns the finished
  // flag. A timeout therefore reads as false, the same as a failed load. The connection uses the
  // loop as its context, so it is dropped when the loop goes away at return.
  bool load(const QString& url) {
    QEventLoop loop;
    bool ok = false;
    QObject::connect(page_.get(), &QWebEnginePage::loadFinished, &loop, [&](bool finished) {
      ok = finished;
      loop.quit();
    });
    // Safety timer: if the engine never reports, the loop still quits and ok stays false.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    page_->load(QUrl(url));
    loop.exec();
    return ok;
  }

  // runJavaScript delivers its result through a callback, so this spins a local loop until the
  // callback fires or 10 s pass. On timeout the returned QVariant stays invalid.
  QVariant evaluate(const QString& script) {
    QEventLoop loop;
    QVariant result;
    page_->runJavaScript(script, [&](const QVariant& value) {
      result = value;
      loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
  }

  // Waits until `expression` is no longer undefined or null.
  QVariant waitFor(const QString& expression) {
    // Polls every 50 ms for up to 10 s. A false, zero or empty-text result counts as ready; only
    // an invalid or null result keeps it waiting. On timeout it returns an invalid QVariant, so
    // the caller's toString() yields empty text and the expectation fails instead of hanging.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
      const QVariant value = evaluate(expression);
      if (value.isValid() && !value.isNull()) return value;
      // The pause runs a nested event loop rather than sleeping, so the page keeps running its
      // scripts and the engine keeps delivering results between polls.
      QEventLoop pause;
      QTimer::singleShot(50, &pause, &QEventLoop::quit);
      pause.exec();
    }
    return {};
  }

  // Suite-wide state, created in SetUpTestSuite before any test and shared by every page.
  static inline QWebEngineProfile* profile_ = nullptr;
  static inline AssetSchemeHandler* handler_ = nullptr;
  std::unique_ptr<QWebEnginePage> page_;
};

// The bare root must serve the index document. The checks cover the origin, the secure context,
// the content type and charset, then values set by inline, classic, module, wasm and blob-loaded
// code.
TEST_F(SchemeHandler, ServesTheIndexAsASecureOriginWithItsScripts) {
  ASSERT_TRUE(load("murmelo://app/"));
  EXPECT_EQ(evaluate("location.origin").toString(), "murmelo://app");
  EXPECT_EQ(evaluate("isSecureContext").toBool(), true);
  EXPECT_EQ(evaluate("document.contentType").toString(), "text/html");
  EXPECT_EQ(evaluate("document.characterSet").toString(), "UTF-8");
  // Inline scripts run by their hashes; the classic and module scripts by 'self'.
  EXPECT_EQ(evaluate("typeof window.curtainFailSafe").toString(), "number");
  // The page builds this text from two pieces, so the closing tag never appears inside its script
  // source; reading it back shows the second inline script ran.
  EXPECT_EQ(evaluate("window.secondInline").toString(), "</script>");
  EXPECT_EQ(evaluate("window.MURMELO_CONFIG.defaultRoom").toString(), "fixture");
  // These three values are set after asynchronous work on the page, so they are polled rather than
  // read once.
  EXPECT_EQ(waitFor("window.appLoaded").toString(), "murmelo://app/");
  EXPECT_EQ(waitFor("window.wasmResult").toString(), "ok");
  EXPECT_EQ(waitFor("window.blobResult").toString(), "ok");
}

// After load, this appends two inline scripts, a cross-origin frame, a style element and a style
// attribute. It then checks which of them the engine allowed and which raised violations.
TEST_F(SchemeHandler, EnforcesThePolicyOnInjectedContent) {
  ASSERT_TRUE(load("murmelo://app/index.html"));
  // The admitted script's text is spliced in from kHostScript so its hash matches the allowed one.
  // The trailing true gives runJavaScript a plain value to return.
  evaluate(R"js(
        window.violations = [];
        document.addEventListener("securitypolicyviolation", (e) => window.violations.push(e.effectiveDirective));
        for (const text of ["window.foreignScriptRan = true;", ")js" +
           QString(kHostScript) + R"js("]) {
            const script = document.createElement("script");
            script.textContent = text;
            document.body.append(script);
        }
        const frame = document.createElement("iframe");
        frame.src = "https://127.0.0.1:9/";
        document.body.append(frame);
        document.body.insertAdjacentHTML("beforeend",
            '<style>#curtain { color: rgb(1, 2, 3); }</style><p id="attr" style="color: rgb(4, 5, 6)">x</p>');
        true;
    )js");
  // The foreign script has no allowed hash, so the engine must refuse it.
  EXPECT_EQ(evaluate("window.foreignScriptRan === undefined").toBool(), true);
  EXPECT_EQ(evaluate("window.hostScriptRan").toBool(), true);  // admitted by allowInjectedScripts
  // The expression stays null until at least three violations are recorded, because the events
  // arrive asynchronously. The collected directives are printed if a check fails.
  const QStringList violations = waitFor("window.violations.length >= 3 ? window.violations : null").toStringList();
  EXPECT_TRUE(violations.contains("script-src-elem")) << violations.join(',').toStdString();
  EXPECT_TRUE(violations.contains("frame-src")) << violations.join(',').toStdString();
  EXPECT_TRUE(violations.contains("style-src-elem")) << violations.join(',').toStdString();
  // The nonce-marked style applies, an unmarked one does not; style attributes do.
  EXPECT_EQ(evaluate("getComputedStyle(document.getElementById('curtain')).backgroundColor").toString(),
            "rgb(17, 17, 17)");
  // The injected, unmarked style must have no effect; the check only requires the colour to differ
  // from the one it sets.
  EXPECT_NE(evaluate("getComputedStyle(document.getElementById('curtain')).color").toString(), "rgb(1, 2, 3)");
  EXPECT_EQ(evaluate("getComputedStyle(document.getElementById('attr')).color").toString(), "rgb(4, 5, 6)");
}

// Paths with no asset of their own still get a page document: /splash gets the splash page, and a
// deep route with a query gets a page with the curtain. location.pathname shows the route is kept
// as requested.
TEST_F(SchemeHandler, FallsBackToThePageDocuments) {
  ASSERT_TRUE(load("murmelo://app/splash"));
  EXPECT_EQ(evaluate("document.querySelector('img') !== null").toBool(), true);
  EXPECT_EQ(evaluate("getComputedStyle(document.body).marginTop").toString(), "0px");  // nonce style

  ASSERT_TRUE(load("murmelo://app/guild/12/channel/4?x=1"));
  EXPECT_EQ(evaluate("location.pathname").toString(), "/guild/12/channel/4");
  EXPECT_EQ(evaluate("document.getElementById('curtain') !== null").toBool(), true);
}

// Fetches binary assets by XHR from the loaded page and reports status, MIME type and byte length
// as one string. The %1 in the probe is filled by QString::arg.
TEST_F(SchemeHandler, ServesOtherAssetsWithTheirTypes) {
  ASSERT_TRUE(load("murmelo://app/"));
  const QString probe = R"js(
        new Promise((resolve) => {
            const xhr = new XMLHttpRequest();
            xhr.open("GET", "%1");
            xhr.responseType = "arraybuffer";
            xhr.onload = () => resolve(xhr.status + " " + xhr.getResponseHeader("content-type") + " " + xhr.response.byteLength);
            xhr.onerror = () => resolve("error");
            xhr.send();
        }).then((text) => { window.probe = text; });
        true;
    )js";
  // Resetting window.probe to null first makes waitFor wait for this request rather than return
  // the previous result.
  evaluate("window.probe = null;" + probe.arg("/assets/all-bytes.bin"));
  EXPECT_EQ(waitFor("window.probe").toString(), "200 application/octet-stream 1037");
  evaluate("window.probe = null;" + probe.arg("/assets/app-icon.png"));
  EXPECT_EQ(waitFor("window.probe").toString(), "200 image/png 75");
}

// Only the app host is served. A refused or timed-out load both make load() return false.
TEST_F(SchemeHandler, AnotherHostOfTheSchemeGetsNothing) { EXPECT_FALSE(load("murmelo://elsewhere/index.html")); }

}  // namespace

// InitGoogleTest runs first, so gtest strips its own flags before Qt sees argv. The environment
// and the scheme registration are set before QGuiApplication is created.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Sets the platform, sandbox and GPU options the engine reads when it starts, so the tests can
  // run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  murmelo::assets::registerAppScheme();
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
