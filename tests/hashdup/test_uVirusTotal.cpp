/*
 * Runs the VirusTotal client against a local HTTP server that hands out prepared answers and
 * records the requests, so both the bytes sent and the reading of the reply can be checked. A test
 * queues its answer, points the client at the server, sets up a signal spy and only then starts
 * the request. The last tests cover the key store when no secret store answers and the dialog in
 * which the key is typed.
 */
#include "hashdup/uVirusTotal.h"
#include "hashdup/uVirusTotalKey.h"

#include "zmLoopbackHttp.h"
#include "zmTestEnv.h"

#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// 64 hex characters, the form the client demands before it sends anything.
const QString GoodKey = QString(64, u'a');

using TLoopbackApi = TZMLoopbackHttp;

// All hashes go out in one POST, and the key travels in the form body so that it does not appear
// in the request path.
TEST(VirusTotal, OneReportRequestCarriesEveryValueAndTheKeyInTheBody)
{
    TLoopbackApi api;
    // The second entry carries a total of 9 although its response_code is 0, to check that the
    // count is dropped; the third has a negative code and hardly any other fields.
    api.Answers.append({200, R"([{"response_code":1,"resource":"AA","md5":"aa","sha256":"s","total":70,"positives":3,
        "permalink":"https://www.virustotal.com/x","verbose_msg":"ok"},{"response_code":0,"resource":"BB",
        "total":9,"verbose_msg":"unknown"},{"response_code":-2,"resource":"AA"}])"});
    TVirusTotal client(GoodKey);
    client.SetApiHost(api.Host());
    // The value given twice stays twice in the request: nothing is merged or sorted.
    for (const char *value : {"AA", "BB", "AA"})
        client.AddHashResource(value);
    EXPECT_EQ(client.Resources(), "AA,BB,AA");
    // The spy has to exist before Execute, or an early signal would be missed.
    QSignalSpy done(&client, &TVirusTotal::ReportDone);
    ASSERT_TRUE(client.Execute());
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(done[0][0].toBool());

    ASSERT_EQ(api.Requests.size(), 1);
    EXPECT_EQ(api.Requests[0].Method, "POST");
    EXPECT_EQ(api.Requests[0].Path, "/vtapi/v2/file/report");
    EXPECT_FALSE(api.Requests[0].Path.contains(GoodKey.toLatin1()));
    const QUrlQuery form(QString::fromUtf8(api.Requests[0].Body));
    EXPECT_EQ(form.queryItemValue("apikey"), GoodKey);
    // Full decoding makes the comparison hold whether the commas were sent plain or
    // percent-encoded.
    EXPECT_EQ(form.queryItemValue("resource", QUrl::FullyDecoded), "AA,BB,AA");

    const QList<VTObject> objects = client.Response().VTObjects;
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects[0].positives, 3);
    EXPECT_EQ(objects[0].total, 70);
    EXPECT_EQ(objects[0].permalink, "https://www.virustotal.com/x");
    EXPECT_EQ(objects[1].total, 0) << "only a found report carries counts";
    EXPECT_EQ(objects[1].verbose_msg, "unknown");
    EXPECT_EQ(objects[2].response_code, -2);
}

// ReportDone comes for failed requests too. Its flag follows the HTTP status, so the 200 with an
// unreadable body reports true but leaves the object list empty.
TEST(VirusTotal, ErrorAnswersAndBadKeys)
{
    TLoopbackApi api;
    for (const auto &[status, body] : QList<QPair<int, QByteArray>>{{204, ""}, {403, ""}, {200, "not json"}}) {
        api.Answers.append({status, body});
        TVirusTotal client(GoodKey);
        client.SetApiHost(api.Host());
        client.AddHashResource("AA");
        QSignalSpy done(&client, &TVirusTotal::ReportDone);
        ASSERT_TRUE(client.Execute());
        ASSERT_TRUE(done.wait(5000));
        EXPECT_EQ(done[0][0].toBool(), status == 200);
        EXPECT_EQ(client.Response().VTResponseCode, status);
        EXPECT_TRUE(client.Response().VTObjects.isEmpty());
    }
    const int sent = int(api.Requests.size());
    // An empty key, one character too few, the right length with a letter that is not hex, and one
    // character too many.
    for (const QString &key : {QString(), QString(63, u'a'), QString(63, u'a') + u'g', QString(65, u'a')}) {
        TVirusTotal client(key);
        client.SetApiHost(api.Host());
        client.AddHashResource("AA");
        EXPECT_FALSE(client.Execute()) << key.toStdString();
    }
    EXPECT_EQ(api.Requests.size(), sent) << "a bad key sends nothing";
    EXPECT_TRUE(TVirusTotal::IsValidApiKey(QString(64, u'F')));
}

TEST(VirusTotal, UploadEscapesTheFileNameAndReadsTheAnswer)
{
    TLoopbackApi api;
    api.Answers.append({200, R"({"response_code":1,"permalink":"https://www.virustotal.com/p","verbose_msg":"queued"})"});
    // The quote would end the quoted file name in the multipart header, and the line break would
    // start a header line of its own.
    const QString path = ZMTest::NewTempFolder() + "evil\"\r\nX-Injected: 1.exe";
    ASSERT_TRUE(ZMTest::WriteFile(path, "payload"));
    TVirusTotal client(GoodKey);
    client.SetApiHost(api.Host());
    QSignalSpy done(&client, &TVirusTotal::SubmitDone);
    ASSERT_TRUE(client.SubmitFile(path));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(done[0][0].toInt(), 200);
    EXPECT_EQ(done[0][1].toInt(), 1);
    EXPECT_EQ(done[0][2].toString(), "https://www.virustotal.com/p");

    ASSERT_EQ(api.Requests.size(), 1);
    const QByteArray body = api.Requests[0].Body;
    EXPECT_EQ(api.Requests[0].Path, "/vtapi/v2/file/scan");
    // Quote, carriage return and line feed arrive as %22, %0D and %0A, while the space and colon
    // stay as they are.
    EXPECT_TRUE(body.contains("filename=\"evil%22%0D%0AX-Injected: 1.exe\"\r\n")) << body.constData();
    EXPECT_FALSE(body.contains("\r\nX-Injected"));
    EXPECT_TRUE(body.contains("\r\n\r\npayload\r\n--"));
    EXPECT_TRUE(body.contains("name=\"apikey\"\r\nContent-Type: text/plain\r\n\r\n" + GoodKey.toLatin1() + "\r\n"));

    EXPECT_FALSE(client.SubmitFile(path + ".missing"));
}

TEST(VirusTotal, UploadSizeLimitAndTrustedLinks)
{
    const QString folder = ZMTest::NewTempFolder();
    // One byte over the limit, the smallest file that must be refused.
    ASSERT_TRUE(ZMTest::WriteFile(folder + "big", QByteArray(VTMaxUploadSize + 1, 'x')));
    TLoopbackApi api;
    TVirusTotal client(GoodKey);
    client.SetApiHost(api.Host());
    EXPECT_FALSE(client.SubmitFile(folder + "big"));
    EXPECT_TRUE(api.Requests.isEmpty());

    const QUrl official = TVirusTotal::DefaultApiHost();
    // Only the first link passes. The others each change one thing: plain http, a host that merely
    // begins with the official name, a user name before the host, and a file link.
    EXPECT_TRUE(TVirusTotal::IsTrustedLink(official, QUrl("https://www.virustotal.com/gui/file/abc")));
    EXPECT_FALSE(TVirusTotal::IsTrustedLink(official, QUrl("http://www.virustotal.com/gui/file/abc")));
    EXPECT_FALSE(TVirusTotal::IsTrustedLink(official, QUrl("https://www.virustotal.com.evil.example/")));
    EXPECT_FALSE(TVirusTotal::IsTrustedLink(official, QUrl("https://user@www.virustotal.com/")));
    EXPECT_FALSE(TVirusTotal::IsTrustedLink(official, QUrl("file:///etc/passwd")));
    // The hash is put into the address in lower case.
    EXPECT_EQ(TVirusTotal::GuessedReportUrl(official, "ABC").toString(), "https://www.virustotal.com/en/file/abc/analysis/");
}

TEST(VirusTotalKey, WithoutASecretStoreTheKeyLivesForTheSession)
{
    TVirusTotalKeyStore store;
    // Shorter than the 4,000 ms waited below, so that the store gives up and reports before the
    // test does.
    store.SetTimeout(2000);
    QSignalSpy loaded(&store, &TVirusTotalKeyStore::Loaded);
    store.Load();
    ASSERT_TRUE(loaded.wait(4000));
    EXPECT_TRUE(loaded[0][0].toString().isEmpty());
    EXPECT_TRUE(store.SessionOnly());

    QSignalSpy saved(&store, &TVirusTotalKeyStore::Saved);
    store.Save(GoodKey);
    // Saved may already have been emitted inside Save, and wait only notices signals that come
    // after it is called, so the count is looked at first.
    ASSERT_TRUE(saved.size() == 1 || saved.wait(4000));
    EXPECT_TRUE(saved[0][0].toBool());
    EXPECT_EQ(store.Key(), GoodKey);
}

} // namespace

#include "hashdup/frmVirusTotalKey.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// The button is checked after each change of text, so it must also go back to disabled once it was
// enabled. The key comes back in the case it was typed in.
TEST(VirusTotalKeyDialog, DoneOnlyFor64HexCharactersTypedAsTheyAre)
{
    TfrmVirusTotalKey dialog{QString(), false};
    EXPECT_FALSE(dialog.btnDone->isEnabled());
    const QString upper = QString(63, u'A') + u'9';
    dialog.edUserKey->setText(upper);
    EXPECT_TRUE(dialog.btnDone->isEnabled());
    EXPECT_EQ(dialog.Key(), upper);
    dialog.edUserKey->setText(QString(63, u'A') + u'G');
    EXPECT_FALSE(dialog.btnDone->isEnabled());
    dialog.edUserKey->setText(QString(63, u'a'));
    EXPECT_FALSE(dialog.btnDone->isEnabled());
}

} // namespace
