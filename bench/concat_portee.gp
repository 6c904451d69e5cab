\\ The splits of numbers into prime pieces, counted with a proven primality
\\ test (isprime) of every piece: what the program's concatenation choices
\\ compute, for the comparison of bench/concat_portee.sh.

\\ The number of splits of N: c[j + 1] counts the splits of its first j digits.
nsplits(N) = {
  my(s = Vecsmall(Str(N)), n = #s, c = vector(n + 1), v);
  c[1] = 1;
  for (i = 1, n,
    v = 0;
    for (j = i, n,
      v = 10 * v + s[j] - 48;
      if (isprime(v), c[j + 1] += c[i])));
  c[n + 1];
}

\\ The search between two bounds: choice 2 keeps every N with a split,
\\ choice 3 every prime N with two; the count, then the entries "N[w]  ".
cherche(a, b, choix) = {
  my(k = 0, w, t = List());
  for (N = a, b,
    if (choix == 3 && !isprime(N), next);
    w = nsplits(N);
    if (w >= if (choix == 3, 2, 1), k++; listput(t, Str(N, "[", w, "]  "))));
  print(k);
  print(concat(concat(Vec(t)), ""));
}
