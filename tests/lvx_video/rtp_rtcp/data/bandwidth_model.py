#!/usr/bin/env python3
"""A separate model of the sender's bandwidth controller, written from its
rules, with a small closed-loop network around it.

Run as: bandwidth_model.py SEED SCENARIO
It prints one line per event: the event and its arguments, "=>", and what the
controller must answer. The C++ test replays the events against the real
controller and compares every answer."""

import random
import struct
import sys

U8, U16, U32 = 0xFF, 0xFFFF, 0xFFFFFFFF


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


class History:
    def __init__(self, n, v=0):
        self.e = [v] * n

    def push(self, v):
        self.e = [v] + self.e[:-1]

    def fill(self, v):
        self.e = [v] * len(self.e)

    def __getitem__(self, i):
        return self.e[i]


def s16(v):
    return v - 0x10000 if v >= 0x8000 else v


class Model:
    def __init__(self, now):
        self.now = now
        self.improve_times = 0
        self.last_improve = 0
        self.last_max_seq = 0
        self.last_cum = 0
        self.seq_processed = 0
        self.cum_processed = 0
        self.last_255 = 0
        self.wsum = 0
        self.wpk = 0
        self.bit = 0
        self.min_cfg = 32000
        self.max_cfg = 2500000
        self.enabled = 1
        self.rr_times = 0
        self.ext_times = 0
        self.avg_loss = 60
        self.least_loss = 255
        self.min_loss = 255
        self.window_start = now
        self.const_loss = 0
        self.max_rr_frac = 0
        self.rr_frac = 0
        self.rtt_sample = 0
        self.avg_rtt = 0
        self.ext_received = 0
        self.send = 0
        self.avg_send = 0
        self.remote = 0
        self.remote_avg = 0
        self.recv_count = 0
        self.recv_sum = 0
        self.last_rr_time = 0
        self.sum_resi_p = 0
        self.sum_resi_f = 0
        self.max_conti = 0
        self.max_in2 = 0
        self.max_in3 = 0
        self.last_inc = 0
        self.last_dec = 0
        self.send_hist = History(60)
        self.avg_send_hist = History(60)
        self.remote_hist = History(60)
        self.raw_loss = History(60, 60)
        self.filt_loss = History(60, 60)
        self.avg_rtt_hist = History(60)
        self.bit_hist = History(60)
        self.trend = History(60, 2)
        self.app_times = 0
        self.app_jitter = History(10)
        self.immediate = 1
        self.last_app = 0
        self.last_stop = 0
        self.wifi_limit = 6000000
        self.stop_start = 0
        self.stop_units = 1
        self.stop_flag = 0
        self.state = 1
        self.cnt_dec = 0
        self.cnt_inc = 0
        self.exceed_counter = 0
        self.attempt_times = 0
        self.attempt = 0
        self.ceiling = 6000000
        self.last_process = 0
        self.is3g = 0
        self.jitter_next = 0
        self.last_jitter = 0xFFFF
        self.quick = 1
        self.quick_toggle = 0
        self.first_phase = 0
        self.quick_step = 60000
        self.max_down = 30000
        self.total_lost = 0
        self.total_expected = 0
        self.deferred = 0
        self.const_init = 0

    # setters and queries
    def start(self, kbps):
        self.bit = (kbps * 1000) & U32
        for h in (self.send_hist, self.avg_send_hist, self.remote_hist, self.bit_hist):
            h.fill(self.bit)
        return 0

    def send_rate(self, kbps, mn, mx):
        self.start(kbps)
        self.min_cfg = max(mn * 1000, 32000)
        self.max_cfg = 1000000000 if mx == 0 else mx * 1000
        self.max_cfg = max(self.max_cfg, self.min_cfg)
        return 0

    def tmmbr(self, kbps):
        if self.bit == 0:
            return (-1, 0)
        bw = kbps * 1000
        if bw != 0 and bw < self.bit:
            self.bit = bw
            return (0, bw)
        return (-1, 0)

    def loss_and_rtt(self):
        if self.total_expected == 0:
            return 0
        return min(255, 255 * self.total_lost // self.total_expected)

    # report intake
    def smooth_send(self, v):
        self.avg_send = v if self.avg_send == 0 else (8 * self.avg_send // 10 + v // 5) & U32

    def rr(self, seq, cum, frac, rtt, delay, send, jitter, ext, resi_word, resi_frm, recv,
           changed):
        ret = self.rr_rules(seq, cum, frac, rtt, delay, jitter, changed)
        if ret != 0:
            return ret
        if ext:
            self.ext_intake(send, resi_word & U8, resi_word >> 16, 0, 0, resi_frm & U8, recv)
        elif self.ext_received == 0:
            self.send = send
            self.smooth_send(send)
        self.rr_times = (self.rr_times + 1) & U16
        return 0

    def rr_rules(self, seq, cum, frac, rtt, delay, jitter, changed):
        last = self.last_max_seq
        if not (last < seq <= last + 0x7FFF):
            if last >= 0x8000 and seq <= 0x7FFE:
                self.last_max_seq = seq
            if changed:
                self.last_max_seq = seq
            self.last_cum = cum
            return -1
        self.last_max_seq = seq
        self.last_cum = cum
        n = seq - last
        if frac == 255 and self.last_255:
            rate = 255
        else:
            self.last_255 = 1 if frac == 255 else 0
            self.wsum = (self.wsum + n * frac) & U32
            self.wpk = (self.wpk + n) & U32
            if self.wpk < 10 or self.now <= self.last_rr_time + 300:
                self.last_rr_time = self.now
                return -2
            rate = self.wsum // self.wpk
            self.wsum = self.wpk = 0
        self.rr_frac = rate
        self.max_rr_frac = max(self.max_rr_frac, rate)
        d = (rtt - delay) & U16 if rtt > delay else 1
        h = (jitter // 180) & U16
        a = self.avg_rtt
        if d < a:
            sample = d + min(h, 2 * a)
        else:
            sample = max(2 * a - d if d < 2 * a else 0, d - h if d >= h else 0)
        self.rtt_sample = sample & U16
        self.last_rr_time = self.now
        self.avg_rtt = (self.rtt_sample // 5 + 4 * a // 5) & U16
        self.avg_rtt_hist.push(self.avg_rtt)
        return 0

    def ext_intake(self, send, resi_p, conti, in2, in3, resi_f, recv):
        self.ext_received = 1
        self.send = send
        self.smooth_send(send)
        self.send_hist.push(self.send)
        self.avg_send_hist.push(self.avg_send)
        self.remote = recv
        self.sum_resi_p = (self.sum_resi_p + resi_p) & U16
        self.sum_resi_f = (self.sum_resi_f + resi_f) & U16
        self.max_conti = max(self.max_conti, conti)
        self.max_in2 = max(self.max_in2, in2)
        self.max_in3 = max(self.max_in3, in3)
        if self.recv_count < 3:
            if recv < 64000:
                return
            self.recv_sum = (self.recv_sum + recv) & U32
            self.recv_count += 1
            self.remote_avg = self.recv_sum // 3 if self.recv_count == 3 else recv
        else:
            r = recv
            if self.remote_avg > 20000 and r < self.remote_avg - 20000:
                r = max(self.remote_avg - 20000, 100000)
                self.remote = r
            self.remote_avg = (2 * r // 10 + 8 * self.remote_avg // 10) & U32
        self.remote_hist.push(self.remote)
        self.ext_times = (self.ext_times + 1) & U16
        return 0

    # APP jitter reports
    def app_jitter_report(self, loss, jitter):
        if self.app_times > 10:
            return (-1, 0)
        if self.now - self.last_app < 300:
            return (-1, 0)
        self.last_app = self.now
        self.app_times += 1
        self.app_jitter.push(jitter)
        out = 0
        if self.immediate:
            r = self.bit
            if self.now - self.last_process > 500:
                r = self.jitter_rule(r)
            if r != self.bit:
                self.clear_app()
                self.history(r)
                self.bit = r
                self.last_process = self.now
                self.immediate = 0
                out = r
        return (0, out)

    def clear_app(self):
        self.app_times = 0
        self.app_jitter.fill(0)

    def jitter_rule(self, rate):
        if self.app_times == 0:
            self.last_jitter = 0xFFFF
            self.jitter_next = 0
            return rate
        j = self.app_jitter[0]
        b = self.bit
        if j < 40:
            cand = int(f32(b) * 0.8 + 0.5)
        elif j < 60:
            cand = int(f32(b) * 0.9 + 0.5)
        elif j < 80:
            cand = int(f32(b) * 0.95 + 0.5)
        elif j < 100:
            cand = b
        else:
            cand = rate
        if self.jitter_next == 0:
            self.jitter_next = 1
        else:
            self.jitter_next = 0
            if self.trend[0] == 3 and not j < self.last_jitter and self.quick == 0:
                cand = b
        self.last_jitter = j
        return min(cand, rate)

    # the cycle
    def long_loss(self):
        return sum(self.filt_loss[i] for i in range(5)) // 5

    def cycle(self):
        if not self.enabled:
            return (-1, self.bit)
        skip = self.now < 2147483647 and self.last_process > 2147483647
        if not skip and self.now - self.last_process < 500:
            return (-2, self.bit)
        expected = (self.last_max_seq - self.seq_processed) & U32
        if self.last_max_seq < 0x7FFF and self.seq_processed > 0x7FFF:
            expected = (expected + 0x10000) & U32
        lost = max(0, self.last_cum - self.cum_processed)
        if 1 <= expected <= 49 and self.deferred == 0:
            self.deferred = 1
            return (0, None)
        v = 0
        if expected >= 10 and lost != 0:
            if self.seq_processed == 0:
                v = self.rr_frac
            else:
                v = min(255, int(f32(f32(f32(lost) * 255.0) / f32(expected)) + 0.5))
        self.total_lost = (self.total_lost + lost) & U32
        self.total_expected = (self.total_expected + expected) & U32
        self.avg_loss = int(0.8 * self.avg_loss + 0.2 * v) & U8
        self.deferred = 0
        # loss histories
        ll = self.long_loss()
        if self.seq_processed != 0 and ll < self.least_loss:
            self.least_loss = ll
        if self.now - self.window_start > 10000:
            self.min_loss = self.least_loss
            self.least_loss = 255
            self.window_start = self.now
        if v <= 128:
            self.raw_loss.push(v)
            self.filt_loss.push(self.avg_loss)
        else:
            self.avg_loss = (self.filt_loss[0] + 76) // 2
            self.raw_loss.push(128)
            self.filt_loss.push(self.avg_loss)
        self.seq_processed = self.last_max_seq
        self.cum_processed = self.last_cum
        loss_out = v if v <= 128 else self.raw_loss[1]
        self.max_rr_frac = 0
        rtt = self.avg_rtt

        def avg(s):
            return 0 if self.ext_times == 0 else int(s / self.ext_times + 0.5)
        out = (loss_out, rtt, avg(self.sum_resi_p), self.max_conti, self.max_in2, self.max_in3,
               avg(self.sum_resi_f))
        rate = self.shape()
        rate = self.speed_check(rate)
        rate = max(min(rate, self.max_cfg), self.min_cfg)
        self.history(rate)
        self.last_process = self.now
        self.bit = rate
        return (0, rate) + out

    def history(self, rate):
        self.bit_hist.push(rate)
        self.trend.push(1 if rate > self.bit else (3 if rate < self.bit else 2))

    def follows(self):
        return not (self.bit > self.avg_send + 50000 or self.bit > 1.5 * self.avg_send)

    def speed_check(self, rate):
        d = rate - self.bit + self.bit_hist[0] - self.bit_hist[4]
        if self.quick:
            d = min(d, 80000)
        if not self.follows() and self.cnt_inc < 3:
            return min(rate, self.bit)
        if d > 80000 or d < -200000:
            return self.bit
        return rate

    def shape(self):
        rate = self.loss_rtt_rule()
        self.rr_times = self.ext_times = 0
        self.sum_resi_p = self.sum_resi_f = 0
        self.max_conti = self.max_in2 = self.max_in3 = 0
        if not self.is3g:
            rate = self.ceiling_stage(rate)
        after_ceiling = rate
        if self.rapid(0, 7, 3, 1)[0]:
            self.quick = 0
        rate = self.jitter_rule(rate)
        self.clear_app()
        rate = min(rate, self.bit + 30000)
        if self.quick:
            rate = self.quick_upward(rate)
        del after_ceiling
        return rate

    def quick_upward(self, rate):
        if self.first_phase == 0:
            self.first_phase = self.now
            return rate
        if self.now - self.first_phase < 3000:
            return rate
        if self.quick_toggle:
            self.quick_toggle = 0
            return rate
        if rate > self.bit:
            self.quick_toggle = 1
            rate = max(rate, self.bit + self.quick_step)
        return rate

    def can_increase(self):
        if self.now < self.last_inc + 1000:
            return False
        if not self.follows() and self.cnt_inc < 3:
            return False
        if self.quick:
            return True
        return all(self.bit_hist[0] - self.bit_hist[k] <= 50000 for k in range(1, 5))

    def can_decrease(self):
        if self.now < self.last_dec + 300:
            return False
        h = self.bit_hist
        if h[1] < h[0]:
            return True
        if h[1] > h[0] + 50000:
            return False
        k = 2
        while k <= 4 and h[k] >= h[k - 1]:
            if h[k] > h[0] + 50000:
                return False
            k += 1
        if h[1] > h[0] + 70000:
            return False
        for k in range(2, 10):
            if h[k] < h[k - 1]:
                return True
            if h[k] > h[0] + 70000:
                return False
        return True

    def loss_rtt_rule(self):
        if self.ext_received:
            frtt = -20.0
        else:
            r = [s16(self.avg_rtt_hist[i]) for i in range(4)]
            frtt = (r[0] - r[1]) + 0.8 * (r[1] - r[3])
        l = [self.filt_loss[i] for i in range(3)]
        floss = (l[0] - l[1]) + 0.8 * (l[1] - l[2])
        if self.const_init <= 2:
            self.const_init += 1
            self.const_loss = sum(self.filt_loss[i] for i in range(self.const_init)) \
                // self.const_init
        change = 0
        b = self.bit

        def trunc_div(a, n):
            return -((-a) // n) if a < 0 else a // n
        if frtt > 150 or floss > 15:
            action, change = 'dec', max(trunc_div(-b, 5), -50000)
            self.cnt_dec += 2
            self.cnt_inc = 0
        elif frtt > 100 or floss > 12:
            action, change = 'dec', max(trunc_div(-b, 10), -30000)
            self.cnt_dec += 1
            self.cnt_inc = 0
        elif frtt > 50 or floss > 8:
            action, change = 'dec', max(trunc_div(-b, 20), -15000)
            self.cnt_dec += 1
            self.cnt_inc = 0
        elif frtt > 20 or floss > 4:
            action = 'keep'
            self.cnt_dec = self.cnt_inc = 0
        else:
            action, change = self.quiet()
        cand = b
        st = self.state
        if st == 0:
            if action == 'inc':
                new = 0
                if self.can_increase():
                    cand = b + change
                    self.last_inc = self.now
            else:
                new = 1
        elif st == 2:
            if action == 'dec':
                new = 2
                if self.can_decrease():
                    cand = b + change
                    self.last_dec = self.now
            else:
                new = 1
        else:
            new = 1
            if action == 'dec':
                cand = b + change
                self.last_dec = self.now
                new = 2
            elif action == 'inc' and self.can_increase():
                cand = b + change
                self.last_inc = self.now
                new = 0
        ra = self.remote_avg
        f = 32000 if ra <= 32000 else (ra - 10000 if ra <= 100000 else int(0.9 * ra))
        self.state = new
        return max(cand, f)

    def quiet(self):
        check = {0: 5000, 1: 5000, 2: 10000}.get(self.improve_times, 5000)
        elapsed = self.now - self.last_improve
        ll = self.long_loss()
        if self.avg_loss > self.const_loss + 8:
            if elapsed < check:
                pass
            elif self.improve_times <= 1:
                self.improve_times += 1
                self.last_improve = self.now
            elif self.improve_times == 2:
                self.improve_times = 0
                self.last_improve = 0
                self.const_loss = ll
            else:
                self.improve_times = 0
                self.last_improve = 0
            return ('probe', 0)
        if elapsed < check:
            return ('probe', 0)
        if ll > self.const_loss + 8:
            self.cnt_dec = self.cnt_inc = 0
            return ('keep', 0)
        self.improve_times = 0
        self.last_improve = 0
        self.cnt_dec = 0
        self.cnt_inc += 1
        m = self.const_loss if self.min_loss == 255 else self.min_loss
        self.const_loss = min(ll, m)
        return ('inc', min(max(self.bit // 20, 10000), 30000))

    def rapid(self, start, length, counted, breaking):
        total = 0
        stop = min(start + length, 60)
        end = stop
        for i in range(start, stop):
            t = self.trend[i]
            if t == breaking:
                total = 0
                end = i
                break
            if t == counted:
                total += 2 if i > start and self.trend[i - 1] == counted else 1
            if total > 2:
                end = i + 1
                break
        return (total >= 3, end)

    def rapid_increase(self, start):
        if start > 45:
            return (False, start)
        return self.rapid(start, 15, 1, 3)

    def clear_exceed(self):
        self.attempt_times = 0
        self.attempt = 0

    def clear_hold(self):
        self.stop_flag = 0
        self.wifi_limit = 6000000
        self.stop_start = 0

    def ceiling_stage(self, rate):
        send, recv = self.avg_send, self.remote_avg
        if not self.follows() and self.cnt_inc < 3:
            self.clear_exceed()
            self.clear_hold()
            return rate
        if recv == 0:
            return rate
        c = f32(f32(256 - self.const_loss) / 256.0)
        if c < 0.5 or c > f32(0.97):
            c = 1.0
        k = f32(1.0 / c)
        if rate < 600000:
            step, self.max_down, self.quick_step = 20000, 30000, 60000
        elif rate < 1200000:
            step, self.max_down, self.quick_step = 50000, 60000, 90000
        else:
            step, self.max_down, self.quick_step = 80000, 90000, 120000
        dec, e = self.rapid(0, 7, 3, 1)
        if dec and self.rapid_increase(e)[0]:
            r = int(f32(k * f32(recv)))
            cs = f32(c * f32(send))
            if cs > f32(f32(recv) + f32(step)) or cs > 1.05 * recv:
                self.ceiling = r
            p = self.last_stop
            if p != 0:
                lo, hi = min(p, r), max(p, r)
                if hi - lo < step or hi < 1.1 * lo:
                    self.wifi_limit = hi
                    self.stop_flag = 1
                    self.stop_units = 1 if hi <= 350000 else min(self.stop_units + 1, 3)
                    self.stop_start = self.now
            self.last_stop = r
        if self.stop_flag:
            if ((self.now - self.stop_start) & U32) >= self.stop_units * 30000:
                self.clear_hold()
            else:
                rate = min(rate, 9 * self.wifi_limit // 10)
        if self.ceiling == 0 or rate <= self.ceiling:
            self.clear_exceed()
        else:
            if self.attempt == 0:
                self.attempt = self.ceiling
            if rate > self.bit:
                rate = min(rate, int(1.03 * self.attempt))
            if self.exceed_counter == 1:
                self.exceed_counter = 0
            else:
                self.exceed_counter = (self.exceed_counter + 1) & U8
                rate = min(rate, self.bit)
            self.attempt = rate
            self.attempt_times = (self.attempt_times + 1) & U8
            s0, s1 = self.send_hist[0], self.send_hist[1]
            q0 = f32(k * f32(self.remote_hist[0]))
            q1 = f32(k * f32(self.remote_hist[1]))
            if 1.1 * q0 < s0 and 0.9 * self.ceiling < q0 and 1.1 * q1 < s1 and \
                    0.9 * self.ceiling < q1:
                self.clear_exceed()
                if 2.4 * self.ceiling < f32(q0 + q1):
                    self.ceiling = int(1.2 * self.ceiling)
                rate = 9 * self.ceiling // 10
            er = f32(k * f32(recv))
            if self.attempt_times > 15 and 1.2 * self.ceiling < er:
                self.clear_exceed()
                self.ceiling = int(er)
            inc = self.rapid_increase(0)[0]
            if inc and self.attempt_times > 10 and 1.1 * self.ceiling < er:
                self.quick = 1
                self.clear_exceed()
                self.ceiling = 6000000
        er = f32(k * f32(recv))
        if f32(1.5 * er) < f32(send) or f32(er + 50000.0) < f32(send):
            rate = 9 * recv // 10
        self.ceiling = max(self.ceiling, 150000)
        floor = self.bit - self.max_down if self.bit > self.max_down else 0
        return max(rate, floor)


class Run:
    """Drives the model through a scenario and prints every event with the
    answers it must get."""

    def __init__(self, seed, scenario):
        self.rng = random.Random(seed)
        self.scenario = scenario
        self.now = 1000000
        self.m = Model(self.now)

    def emit(self, event, args, result):
        words = [event] + [str(a) for a in args] + ['=>'] + [str(r) for r in result]
        print(' '.join(words + ['|', str(self.m.bit)]))

    def advance(self, ms):
        self.now += ms
        self.m.now = self.now
        self.emit('advance', [ms], [0])

    def cycle(self):
        out = self.m.cycle()
        if out[1] is None:
            self.emit('cycle', [], [out[0], 'defer'])
        elif len(out) == 2:
            self.emit('cycle', [], [out[0], out[1]])
        else:
            self.emit('cycle', [], list(out) + [self.m.loss_and_rtt()])
        return out

    def main(self):
        rng = self.rng
        sc = self.scenario
        m = self.m
        ext = sc in ('wifi', 'jitter', 'wrap')
        if sc == '3g':
            m.is3g = 1
            self.emit('net', [1], [0])
        start = rng.choice([300, 500, 800])
        self.emit('send', [start, 0, 0], [m.send_rate(start, 0, 0)])
        capacity = rng.choice([400000, 900000, 1500000])
        seq = 0xFF00 if sc == 'wrap' else rng.randint(100, 5000)
        changed = 1
        cum = 0
        base_rtt = rng.randint(20, 120)
        queue = 0.0
        t = 0
        next_rr, next_app, next_cycle = 1000, 700, 1500
        sent_packets = 0.0
        sent_bits = 0.0
        lost_packets = 0.0
        for t in range(0, 240000, 100):
            if t % 20000 == 0 and t > 0:
                capacity = max(200000, int(capacity * rng.choice([0.5, 0.8, 1.25, 1.6, 2.0])))
            self.advance(100)
            send = min(m.bit, 2400000) * rng.uniform(0.9, 1.0)
            sent_bits += send / 10
            packets = send / 10 / 4800
            sent_packets += packets
            over = max(0.0, send - capacity) / max(send, 1.0)
            bg = 0.03 if sc != 'heavy' else (0.6 if (t // 10000) % 4 == 3 else 0.02)
            lost_packets += packets * min(1.0, over + bg * rng.random() * 2)
            queue = max(0.0, min(800.0, queue + (send - capacity) / capacity * 100))
            if t >= next_rr:
                next_rr = t + rng.randint(900, 1300)
                new_seq = seq + int(sent_packets)
                lost_now = int(lost_packets)
                frac = min(255, int(256 * lost_now / max(1, int(sent_packets)))) \
                    if sent_packets >= 1 else 0
                seq = new_seq
                if sc == 'wrap' and seq > 0xFFFF:
                    seq &= 0xFFFF
                cum += lost_now
                rtt = int(base_rtt + queue + rng.randint(0, 15))
                jitter = int((5 + queue / 4 + rng.randint(0, 10)) * 90)
                recv = int(min(send, capacity) * (1 - bg))
                word = (rng.randint(0, 8) << 16) | rng.randint(0, 30)
                frm = rng.randint(0, 5)
                args = [seq, cum, frac, rtt, rng.randint(0, 10), int(send), jitter,
                        1 if ext else 0, word, frm, recv, changed]
                self.emit('rr', args, [m.rr(*args)])
                changed = 0
                sent_packets = lost_packets = 0.0
                sent_bits = 0.0
            if sc == 'jitter' and t >= next_app:
                next_app = t + rng.choice([200, 400, 700, 900])
                j = int(30 + queue / 3 + rng.randint(0, 60))
                loss = rng.randint(0, 20)
                res = m.app_jitter_report(loss, j)
                self.emit('app10', [loss, j], list(res))
            if sc in ('wifi', 'heavy') and rng.random() < 0.03:
                recv = int(min(send, capacity) * rng.uniform(0.8, 1.0))
                args = [int(send), rng.randint(0, 40), rng.randint(0, 9), rng.randint(0, 12),
                        rng.randint(0, 15), rng.randint(0, 6), recv]
                m.ext_intake(*args)
                self.emit('app20', args, [0])
            if rng.random() < 0.004:
                kbps = rng.randint(100, 3000)
                self.emit('tmmbr', [kbps], list(m.tmmbr(kbps)))
            if rng.random() < 0.01:
                m.immediate = 1
                self.emit('arm', [], [0])
            if t >= next_cycle:
                next_cycle = t + rng.choice([1500, 1500, 1600, 400])
                self.cycle()


if __name__ == '__main__':
    Run(int(sys.argv[1]), sys.argv[2]).main()
