#include "ParamPeer.h"

#include <QSocketNotifier>
#include <QTimer>

ParamPeer::ParamPeer(QObject *parent) : QObject(parent)
{
    if (!m_pty.isValid())
        return;
    m_notifier = new QSocketNotifier(m_pty.masterFd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ParamPeer::onReadable);
}

void ParamPeer::onReadable()
{
    m_buffer += m_pty.read(0);
    qsizetype end;
    while ((end = m_buffer.indexOf("\r\n")) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        m_commands << line;
        answer(line);
        emit commandReceived(line);
    }
}

void ParamPeer::hangUp()
{
    if (m_notifier) {
        m_notifier->setEnabled(false); // the fd closes now; the notifier may be the caller
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_pty.hangUp();
}

void ParamPeer::answer(const QByteArray &line)
{
    if (line.startsWith("$GETP=") && line.endsWith('#')) {
        bool ok = false;
        const qint32 addr = line.mid(6, line.size() - 7).toInt(&ok);
        if (!ok || m_muted.contains(addr) || !m_values.contains(addr))
            return;
        send('$' + QByteArray::number(addr) + '=' + m_values.value(addr) + "\r\n", m_delays.value(addr, 0));
        return;
    }
    if (line.startsWith("$SETP=") && line.endsWith('#')) {
        const QByteArray args = line.mid(6, line.size() - 7);
        const qsizetype comma = args.indexOf(',');
        bool ok = false;
        const qint32 addr = args.left(comma).toInt(&ok);
        if (comma < 0 || !ok || m_muted.contains(addr)) {
            m_pty.write("ERR\r\n");
            return;
        }
        if (!m_readOnly.contains(addr))
            m_values.insert(addr, args.mid(comma + 1));
        if (!m_echoes.contains(addr))
            m_pty.write("OK\r\n");
        else if (m_echoes.value(addr) >= 0)
            send('$' + args.left(comma) + '=' + args.mid(comma + 1) + "\r\n", m_echoes.value(addr));
        return;
    }
    m_pty.write("ERR\r\n");
}

void ParamPeer::send(const QByteArray &reply, int delayMs)
{
    if (delayMs <= 0)
        m_pty.write(reply);
    else
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, reply] { m_pty.write(reply); });
}
