// The prime list file as one stream for reading and appending: a large read
// buffer for parsing entries, a large write buffer for new entries at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace premiers {

class FluxListe {
public:
    ~FluxListe() { fermer(); }

    // For reading and writing; never creates, never waits: a path that is not
    // a regular file is not opened, and pas_ordinaire() says so. A file that
    // may be read but not written (a read-only folder or file system) is
    // opened for reading only: lecture_seule(), and every append dropped.
    bool ouvrir(const char* chemin);
    bool pas_ordinaire() const { return pas_ordinaire_; }
    bool lecture_seule() const { return lecture_seule_; }
    bool ouvert() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void fermer();                    // writes out pending entries first

    // Reading. The read cursor is a byte offset; lire_nombre parses the next
    // entry and leaves the cursor right behind its digits. An entry of more
    // than 19 digits is damage: the read buffer never grows.
    enum Lu { kNombre, kFin, kAbime };
    void lire_depuis(std::int64_t off);
    Lu lire_nombre(std::int64_t& x);
    std::int64_t position() const { return lu_ + static_cast<std::int64_t>(pl_); }
    // Offset of the first byte at or after off that is not white space.
    std::int64_t apres_blancs(std::int64_t off);
    // True when the byte just before off is white space (or off is 0).
    bool blanc_avant(std::int64_t off);

    // Appending. Entries gather in the buffer; ecrire_attente() writes them
    // out. A write that fails (disk full, size limit) cuts the file back to
    // its whole entries that reached the file and sets echec(); later appends
    // are dropped.
    std::int64_t taille();  // size of the file, appends written out
    bool tronquer(std::int64_t off);
    void ajouter(std::int64_t p);
    void ajouter_blanc();
    bool ecrire_attente();
    // Writes out the pending entries, then n bytes holding `entrees` whole
    // entries formatted elsewhere ("digits " each), straight from d; the
    // same cut to whole entries when the write fails.
    bool ajouter_bloc(const char* d, std::size_t n, std::int64_t entrees);
    std::int64_t en_attente() const { return nattente_; }  // entries not written out yet
    std::int64_t entrees_ecrites() const { return entrees_; }  // since ouvrir
    bool echec() const { return echec_; }
    // The file never grows past taille bytes: an append that would pass it
    // writes the whole entries that fit, then fails as a full disk does, and
    // plein() says so. -1: no limit.
    void limiter(std::int64_t taille) { limite_ = taille; }
    bool plein() const { return plein_; }
    // No more appends at all (the file is no longer the list).
    void abandonner() {
        nw_ = 0;
        nattente_ = 0;
        echec_ = true;
    }
    std::int64_t fin_ecrite() { taille(); return fin_; }  // size without pending entries
    // The file's size as the system sees it right now, -1 when unknown.
    std::int64_t taille_sur_disque() const;
    // Another program cut or lengthened the file under this stream, which
    // then stopped writing to it: echec() too.
    bool change() const { return change_; }
    // After such a change: the pending entries dropped, the file taken as it
    // now is, appends allowed again.
    void reprendre();
    // The file's first n bytes (at most kTete) as they are now: before each
    // write, the stream checks that they still are; a cut of its own below
    // them keeps those it leaves.
    static constexpr std::int64_t kTete = 64;
    void retenir_tete(std::int64_t n);
    bool tete_intacte() const;
    const std::string& tete() const { return tete_; }

private:
    bool remplir();
    bool ecrire_octets(const char* d, std::size_t n, std::int64_t entrees);
    int fd_ = -1;
    // read side: the file bytes from offset lu_ on are in rbuf_[0..tl_)
    std::vector<char> rbuf_;
    std::int64_t lu_ = 0;   // file offset of rbuf_[0]
    std::size_t pl_ = 0;    // cursor inside rbuf_
    std::size_t tl_ = 0;    // valid bytes in rbuf_
    // write side: pending bytes in wbuf_[0..nw_), with room behind them for
    // one more entry written a whole block at a time
    std::vector<char> wbuf_;
    std::size_t nw_ = 0;
    // The decimal digits of the last entry appended, dec_[0..ndec_), and a
    // blank behind them: the next prime is mostly that one plus a small gap,
    // added in decimal instead of converted afresh.
    // Entries below 10^8 only.
    char dec_[32] = {};
    int ndec_ = 0;
    std::int64_t dernier_ = -1;
    // For larger entries: grand_ is the last one appended; dhaut_[0..nhaut_)
    // holds the digits of haut_, the part above its last eight digits, and
    // bas_ those eight digits, one a byte, the last in the lowest byte.
    char dhaut_[32] = {};
    int nhaut_ = 0;
    std::uint64_t haut_ = 0;
    std::uint64_t bas_ = 0;
    std::int64_t grand_ = -1;
    std::int64_t fin_ = -1;      // size of the file as written, -1 unknown
    std::int64_t entrees_ = 0;   // entries written out since ouvrir
    std::int64_t nattente_ = 0;  // entries in wbuf_
    std::int64_t limite_ = -1;
    bool echec_ = false;
    bool plein_ = false;
    bool change_ = false;
    std::string tete_;
    bool pas_ordinaire_ = false;
    bool lecture_seule_ = false;
};

}  // namespace premiers
