/*
 * Makes small media files on demand by running gst-launch-1.0 pipelines, or by writing bytes
 * directly, and hands out their paths. MediaFile picks the recipe for a kind, Launch runs it as a
 * child process, and TurnMp4Track patches the bytes of a finished MP4. One folder and one table of
 * finished paths are shared by later calls, so a kind is made once and then looked up. A failed
 * kind is not entered in the table, and the next request tries again.
 */
#include "zmMediaFixtures.h"

#include "viewer/uMMWrapper.h"

#include "zmTestEnv.h"
#include "zmTimeLimits.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace ZMMediaTest {

namespace {

// No shell is involved: splitCommand cuts the text at blanks, so "!" reaches the program as it
// stands, and a path put into a pipeline must hold no blanks.
bool Launch(const QString &pipeline, QString *error)
{
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline));
    // waitForFinished is also false when the program could not be started, so a missing tool and a
    // run over 60 seconds both end here. The exit code means something only after a normal exit,
    // hence the order of the tests.
    if (!gst.waitForFinished(60000) || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("gst-launch-1.0 %1: %2").arg(pipeline, QString::fromLocal8Bit(gst.readAllStandardError()));
        return false;
    }
    return true;
}

// The track header's matrix turned from the identity to 90 degrees: what a
// phone writes for a picture taken upright.
bool TurnMp4Track(const QString &path)
{
    QByteArray data = ZMTest::ReadFile(path);
    const QByteArray identity = QByteArray::fromHex("000100000000000000000000000000000001000000000000000000000000000040000000");
    // The movie header ahead of the tracks holds an identity matrix too; starting at "tkhd" makes
    // the search find the first track's matrix instead.
    const qsizetype tkhd = data.indexOf("tkhd");
    const qsizetype at = tkhd < 0 ? -1 : data.indexOf(identity, tkhd);
    if (at < 0)
        return false;
    // The new matrix is as long as the old one, 36 bytes, so box sizes and sample offsets in the
    // file stay valid.
    data.replace(at, identity.size(),
                 QByteArray::fromHex("0000000000010000000000000000000000000000000000000000000000000000" "40000000"));
    // Offset 12 is the fourth 32-bit number, set to -1 in 16.16 fixed point. With the 1 in second
    // place the rows begin 0 1 and -1 0, a quarter turn.
    data.replace(at + 12, 4, QByteArray::fromHex("ffff0000"));
    return ZMTest::WriteFile(path, data);
}

} // namespace

QString MediaFile(TMedia kind, QString *error)
{
    // All kinds share this folder, so each case needs file names of its own.
    static const QString dir = ZMTest::NewTempFolder(QStringLiteral("media"));
    static QHash<int, QString> made;
    if (made.contains(kind))
        return made.value(kind);
    QString path;
    bool ok = false;
    // 12 pictures at 25 a second last 0.48 s, about as long as the 22 audio buffers joined to
    // them.
    const QString video = QStringLiteral("videotestsrc num-buffers=12 ! video/x-raw,width=160,height=120,framerate=25/1");
    switch (kind) {
    case Tone:
        path = dir + QStringLiteral("tone.ogg");
        // A buffer holds 1024 samples by default, so 22 of them at 44100 Hz last about 0.51 s, and
        // the 130 used for longer sounds about 3.02 s.
        ok = Launch(QStringLiteral("audiotestsrc num-buffers=22 freq=1000 ! audioconvert ! vorbisenc ! oggmux ! filesink location=%1").arg(path), error);
        break;
    case Song:
        path = dir + QStringLiteral("song.ogg");
        ok = Launch(QStringLiteral("audiotestsrc num-buffers=130 freq=440 ! audioconvert ! vorbisenc ! oggmux ! filesink location=%1").arg(path), error);
        break;
    // A key frame every fifth picture: Qt's FFmpeg back-end lands a seek on
    // the key frame before the place asked for. Ogg: that back-end seeks only
    // within a length it knows itself, which it does not for Matroska.
    case LongTone:
        path = dir + QStringLiteral("long.ogv");
        // The muxer is named m so that both branches can end in "m." and join it. 75 pictures last
        // 3 s, matching the sound, and a key frame comes every 0.2 s.
        ok = Launch(QStringLiteral("oggmux name=m ! filesink location=%1 "
                                   "videotestsrc num-buffers=75 ! video/x-raw,width=160,height=120,framerate=25/1 ! theoraenc keyframe-force=5 ! m. "
                                   "audiotestsrc num-buffers=130 freq=440 ! audioconvert ! vorbisenc ! m.").arg(path), error);
        break;
    case Bars:
        path = dir + QStringLiteral("bars.mkv");
        ok = Launch(QStringLiteral("videotestsrc num-buffers=200 pattern=smpte ! video/x-raw,width=320,height=240,framerate=10/1,format=Y444 "
                                   "! theoraenc ! matroskamux ! filesink location=%1").arg(path), error);
        break;
    case PictureOgg:
        path = dir + QStringLiteral("picture.ogv");
        ok = Launch(QStringLiteral("videotestsrc num-buffers=50 ! video/x-raw,width=160,height=120,framerate=25/1 "
                                   "! theoraenc ! oggmux ! filesink location=%1").arg(path), error);
        break;
    case Subtitled: {
        path = dir + QStringLiteral("subtitled.mkv");
        const QString srt = dir + QStringLiteral("subtitled.srt");
        // A cue every half second: an engine switched to the track shows the next one.
        QByteArray cues;
        // Cue i runs from i/2 to (i+1)/2 seconds: i = 3 gives 00:00:01,500 --> 00:00:02,000. The
        // last, i = 39, ends at 20 s together with the 200 pictures.
        for (int i = 0; i < 40; ++i)
            cues += QStringLiteral("%1\n00:00:%2,%3 --> 00:00:%4,%5\nWWWWWWWWWW\n\n")
                        .arg(i + 1)
                        .arg(i / 2, 2, 10, QChar(u'0'))
                        .arg(i % 2 * 500, 3, 10, QChar(u'0'))
                        .arg((i + 1) / 2, 2, 10, QChar(u'0'))
                        .arg((i + 1) % 2 * 500, 3, 10, QChar(u'0'))
                        .toLatin1();
        // The cues must be on disk before the launch, because the pipeline reads them through
        // filesrc.
        ZMTest::WriteFile(srt, cues);
        ok = Launch(QStringLiteral("matroskamux name=m ! filesink location=%1 "
                                   "videotestsrc num-buffers=200 pattern=black ! video/x-raw,width=320,height=240,framerate=10/1,format=I420 "
                                   "! theoraenc ! m. filesrc location=%2 ! subparse ! m.").arg(path, srt), error);
        break;
    }
    case Clip:
        path = dir + QStringLiteral("clip.mkv");
        ok = Launch(QStringLiteral("matroskamux name=m ! filesink location=%1 %2 ! theoraenc ! m. "
                                   "audiotestsrc num-buffers=22 ! audioconvert ! vorbisenc ! m.").arg(path, video), error);
        break;
    case OggClip: // Qt's FFmpeg back-end knows the length of an Ogg file, not of a Matroska one
        path = dir + QStringLiteral("clip.ogv");
        ok = Launch(QStringLiteral("oggmux name=m ! filesink location=%1 %2 ! theoraenc ! m. "
                                   "audiotestsrc num-buffers=22 ! audioconvert ! vorbisenc ! m.").arg(path, video), error);
        break;
    case Multi: {
        path = dir + QStringLiteral("multi.mkv");
        const QString srt = dir + QStringLiteral("multi.srt");
        ZMTest::WriteFile(srt, "1\n00:00:00,000 --> 00:00:00,400\nHello\n");
        // The language and title tags tell the two audio tracks apart.
        ok = Launch(QStringLiteral("matroskamux name=m ! filesink location=%1 %2 ! theoraenc ! m. "
                                   "audiotestsrc num-buffers=22 ! audioconvert ! taginject tags=language-code=eng,title=First ! vorbisenc ! m. "
                                   "audiotestsrc num-buffers=22 freq=880 ! audioconvert ! taginject tags=language-code=fre,title=Second ! vorbisenc ! m. "
                                   "filesrc location=%3 ! subparse ! taginject tags=language-code=eng ! m.").arg(path, video, srt), error);
        break;
    }
    case Rotated:
        path = dir + QStringLiteral("rotated.mp4");
        // The patch runs only after a successful launch, when the muxer has finished the file.
        ok = Launch(QStringLiteral("%1 ! avenc_mpeg4 ! mp4mux ! filesink location=%2").arg(video, path), error) && TurnMp4Track(path);
        break;
    case Corrupt: {
        // An MP4's file-type box, then noise where its boxes should be.
        path = dir + QStringLiteral("corrupt.mp4");
        QByteArray bytes = QByteArray::fromHex("0000001c6674797069736f6d0000020069736f6d69736f326d703431");
        // The fixed seed gives the same noise in every run.
        QRandomGenerator rng(7);
        for (int i = 0; i < 20000; ++i)
            bytes.append(char(rng.generate()));
        ok = ZMTest::WriteFile(path, bytes);
        break;
    }
    }
    if (!ok)
        return QString();
    made.insert(kind, path);
    return path;
}

void UseNullOutputs()
{
    MMOutputs().NullAudio = true;
    MMOutputs().NullVideo = true;
}

TZMPlayListItem ItemOf(const QString &path)
{
    TZMPlayListItem item;
    item.FilePath = path;
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path; "/a/tone.ogg" gives
    // "tone.ogg".
    item.Filename = path.mid(path.lastIndexOf(u'/') + 1);
    return item;
}

// Returns false when the time runs out and does not fail the test itself, so callers must check
// the result. The condition is called repeatedly and should bear that.
bool WaitFor(const std::function<bool()> &condition, int ms) { return QTest::qWaitFor(condition, ZMTest::TimeLimit(ms)); }

} // namespace ZMMediaTest
