/*
 * Builds each test's station on a fresh temporary folder. The default constructor points
 * XDG_CONFIG_HOME and QSettings' user scope into the folder, and when the tests run on PostgreSQL
 * it writes kelvaro.conf naming a database from the shared server. config(), openConnection(),
 * sql() and databaseTables() reread kelvaro.conf on every call, so they follow whatever database
 * it names at that moment. The remaining helpers write record files, catalogues and raw bytes
 * under the folder, drop the file-override capabilities of the calling thread while a guard lives,
 * and build music rows, MPEG frame headers and ID3v1 tags.
 */
#include "TestStation.h"

#include "PostgresServer.h"

#include "audio/AudioSystem.h"
#include "library/GenreCatalog.h"
#include "library/LibraryStore.h"
#include "storage/RecordCodec.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvaro::test {

TestStation::TestStation()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    // The environment variable and both QSettings paths name the same folder, so native and ini
    // user settings written by the code under test stay inside this test's temporary folder.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
    // Without PostgreSQL no kelvaro.conf is written here, and config() returns whatever
    // StationConfig::load makes of the folder as it is.
    if (PostgresServer::wanted()) {
        PostgresServer& server = PostgresServer::shared();
        // A server that cannot start aborts the whole test process through qFatal, not just the
        // current test.
        if (!server.ok())
            qFatal("the tests' PostgreSQL server: %s", qPrintable(server.error()));
        StationConfig c;
        c.database = server.newDatabase();
        if (!c.writeDatabase(StationFolder(m_dir.path())))
            qFatal("cannot write the test station's kelvaro.conf");
    }
}

// Delegating first sets up the folder and the settings redirection; the kelvaro.conf written next
// replaces any PostgreSQL one the default constructor wrote.
TestStation::TestStation(const DatabaseConfig& database) : TestStation()
{
    StationConfig c;
    c.database = database;
    if (!c.writeDatabase(StationFolder(m_dir.path())))
        qFatal("cannot write the test station's kelvaro.conf");
}

QSqlDatabase TestStation::openConnection(const QString& name) const
{
    const DatabaseConfig c = config().database;
    QSqlDatabase db = QSqlDatabase::addDatabase(c.driver, name);
    // For SQLite the configured name is a file under the station's data folder; for a server it is
    // the database name, alongside host, port and user.
    if (backendOf(c) == SqlBackend::SQLite) {
        db.setDatabaseName(StationFolder(root()).dataFile(c.name));
    } else {
        db.setDatabaseName(c.name);
        db.setHostName(c.host);
        db.setPort(c.port);
        db.setUserName(c.user);
    }
    db.open();
    return db;
}

StationConfig TestStation::config() const
{
    return StationConfig::load(StationFolder(m_dir.path()));
}

bool TestStation::onPostgres() const
{
    return backendOf(config().database) == SqlBackend::PostgreSQL;
}

std::unique_ptr<Station> TestStation::station(const Clock* clock) const
{
    // Each call builds a new Station, so it sees the folder's files as they are at that call.
    return std::make_unique<Station>(m_dir.path(), clock);
}

// The station member is declared before onAir, so it is already built when OnAirRuntime receives
// *station.
OnAirStation::OnAirStation(const TestStation& t, const Clock* clock)
    : station(t.station(clock)),
      onAir(std::make_unique<OnAirRuntime>(
          *station, std::make_unique<audio::AudioSystem>(audio::AudioSystem::Kind::NullManual)))
{
}

// Members are destroyed in reverse order, so the runtime goes before the station it refers to.
OnAirStation::~OnAirStation() = default;

void TestStation::writeServers(const QList<ServerRecord>& servers) const
{
    QList<QByteArray> records;
    for (const ServerRecord& s : servers)
        records.append(s.toBytes());
    QByteArray bytes;
    slotfile::join(records, bytes, nullptr);
    // relativeFilePath turns the absolute servers-file path back into the root-relative form that
    // writeFile expects.
    writeFile(QDir(root()).relativeFilePath(StationFolder(root()).serversFile()), bytes);
}

void TestStation::writeCatalogue(const QString& serverCode, const QList<QPair<QString, int>>& genres) const
{
    clGeneros c;
    // Each (name, type) pair becomes one entry with a generated description, and the type is
    // passed both narrowed to quint8 and as int.
    for (const auto& g : genres)
        c.Agregar(g.first, QStringLiteral("description of ") + g.first, 0, quint8(g.second), g.second);
    c.Salvar(StationFolder(root()).catalogueFile(serverCode));
}

void TestStation::writeFile(const QString& relative, const QByteArray& bytes) const
{
    QFile f(file(relative));
    // Parent folders are made first, so a path such as "data/ana&26-12-2007.bck/x" leaves a folder
    // named like a log. If the file cannot be opened, nothing is written and no error is reported.
    QDir().mkpath(QFileInfo(f.fileName()).absolutePath());
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

namespace {
// A connection of the test's own to the station's database, closed when it goes.
class RawDatabase
{
public:
    explicit RawDatabase(const TestStation& t)
        : m_name(QStringLiteral("test-%1").arg(++s_count)), m_db(t.openConnection(m_name))
    {
    }
    ~RawDatabase()
    {
        m_db.close();
        // The handle is dropped before removeDatabase; removing a name that a live handle still
        // refers to makes Qt warn that the connection is in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    static inline int s_count = 0;
    QString m_name;
    QSqlDatabase m_db;
};
} // namespace

bool TestStation::sql(const QStringList& statements) const
{
    RawDatabase raw(*this);
    for (const QString& statement : statements) {
        QSqlQuery q(raw.db());
        if (!q.exec(statement)) {
            qWarning() << statement << q.lastError().text();
            return false;
        }
    }
    return true;
}

QStringList TestStation::databaseTables() const
{
    RawDatabase raw(*this);
    return raw.db().tables();
}

namespace {
bool setFileOverride(bool on)
{
    // Version 3 of the capability API uses two 32-bit data words, and pid 0 means the calling
    // thread. A capability's word is cap / 32 and its bit is cap % 32; CAP_DAC_OVERRIDE (1) and
    // CAP_DAC_READ_SEARCH (2) both fall in word 0.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (on)
            data[cap / 32].effective |= data[cap / 32].permitted & (1u << (cap % 32));
        else
            data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}
} // namespace

// m_dropped records whether capset succeeded, so the destructor restores the capabilities only
// when they were actually dropped.
WithoutFileOverride::WithoutFileOverride() : m_dropped(setFileOverride(false)) {}

WithoutFileOverride::~WithoutFileOverride()
{
    if (m_dropped)
        setFileOverride(true);
}

NewMusicRow musicRow(const QString& id, const QString& genre, const QString& server, const QString& artist)
{
    NewMusicRow r;
    r.Id = id;
    r.Tema = QStringLiteral("Song ") + id;
    r.Artista = artist;
    r.Duracion = 180;
    r.Cod_Gen = genre;
    r.Server = server;
    r.Nom_Fisico = id + QStringLiteral(".mp3");
    r.Canales = QStringLiteral("Joint Stereo");
    r.Freq = QStringLiteral("44100");
    r.BitRate = QStringLiteral("128");
    return r;
}

QByteArray mpegHeader(int version, int layer, int bitrateIndex, int freqIndex, bool padding, int mode)
{
    // Any version other than 1 gets the MPEG-2 bits, and any layer other than 1 or 2 gets layer
    // III.
    const int versionBits = version == 1 ? 3 : 2;              // 11 = MPEG-1, 10 = MPEG-2
    const int layerBits = layer == 1 ? 3 : layer == 2 ? 2 : 1; // 11 I, 10 II, 01 III
    // Eleven sync bits set. Example: version 1, layer 3, bitrate index 9, frequency index 0, no
    // padding, mode 1 gives 0xFFFB9040, that is, the bytes FF FB 90 40.
    quint32 h = 0xFFE00000u;
    h |= quint32(versionBits) << 19;
    h |= quint32(layerBits) << 17;
    h |= 1u << 16; // no CRC
    h |= quint32(bitrateIndex & 15) << 12;
    h |= quint32(freqIndex & 3) << 10;
    h |= quint32(padding ? 1 : 0) << 9;
    h |= quint32(mode & 3) << 6;
    QByteArray b(4, 0);
    // Bytes are stored most significant first, as the header appears in a file.
    b[0] = char(h >> 24);
    b[1] = char(h >> 16);
    b[2] = char(h >> 8);
    b[3] = char(h);
    return b;
}

QByteArray id3v1Tag(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                    const QByteArray& year, const QByteArray& comment, quint8 track, quint8 genre,
                    char padByte)
{
    // A longer value is cut to the width and a shorter one is padded with padByte.
    auto field = [padByte](QByteArray v, int w) {
        v = v.left(w);
        v.append(QByteArray(w - v.size(), padByte));
        return v;
    };
    // 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes. The zero byte after a 28-byte comment is
    // the layout that carries a track number.
    QByteArray t = "TAG";
    t += field(title, 30);
    t += field(artist, 30);
    t += field(album, 30);
    t += field(year, 4);
    t += field(comment, 28);
    t += char(0);
    t += char(track);
    t += char(genre);
    return t;
}

} // namespace kelvaro::test
